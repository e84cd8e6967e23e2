// Printed cards as schools fill them: goal texts and sentences as delivered,
// one page a pupil, continuation pages that name the pupil, values that
// shrink rather than get cut, and PDF text that a viewer can search.
#include "fixture.h"
#include "reports/engine/reportapi.h"
#include "reports/engine/textblock.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Rows of a seed file, split at tabs; comment lines left out.
QVector<QStringList> seedRows(const QString& name)
{
    QFile f(QStringLiteral(":/seed/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QVector<QStringList> rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows << line.split(QLatin1Char('\t'));
    }
    return rows;
}

// Two pupils of a grade: every course with its delivered goals, the first
// pupil with one built-in sentence per turn, the second with two.
QVector<Pupil> typicalGrade(int grade)
{
    QHash<QString, QString> goals;
    for (const QStringList& r : seedRows(QStringLiteral("goals-g%1.tsv").arg(grade)))
        goals.insert(r.value(1), r.value(2).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    QHash<QString, QStringList> sentences;
    for (const QStringList& r : seedRows(QStringLiteral("sentences-g%1.tsv").arg(grade)))
        sentences[r.value(2)] << r.value(4);
    QVector<Pupil> pupils{samplePupil(grade * 1000 + 1, "محمدرضا", "عبدالرحیم‌زاده اصفهانی", 0),
                          samplePupil(grade * 1000 + 2, "فاطمه", "ملاحسینی", 0)};
    for (const QStringList& c : seedRows(QStringLiteral("courses.tsv"))) {
        if (c.value(0).toInt() != grade)
            continue;
        const QStringList s = sentences.value(c.value(1));
        for (int p = 0; p < pupils.size(); ++p) {
            auto pick = [&](int k) {
                QStringList out;
                for (int i = 0; i <= p && !s.isEmpty(); ++i)
                    out << s.at((k * 3 + i * 5 + p) % s.size());
                return out.join(QLatin1Char(' '));
            };
            CourseRow row;
            row.name = c.value(2);
            row.sharh = goals.value(c.value(1));
            row.tosifi1 = pick(0);
            row.tosifi2 = pick(1);
            row.tosifi3 = pick(2);
            row.val1 = 1 + p;
            row.val2 = 2 + p;
            row.val3 = p ? 4 : 1;
            pupils[p].courses << row;
        }
    }
    return pupils;
}

const ReportObject* item(const PreparedPage& page, const QString& name)
{
    for (const ReportObject& o : page.items)
        if (o.name == name)
            return &o;
    return nullptr;
}

PreparedReport prepare(const QString& form, const QVector<Pupil>& pupils)
{
    return prepareReport(builtinTemplate(form), makeDataset(pupils), makeDataset1("علی رضایی", "مریم کاظمی"), {});
}

}  // namespace

TEST(ReportCards, TypicalCardsOfEveryGradeTakeOnePageAPupil)
{
    for (int grade = 1; grade <= 6; ++grade) {
        const QVector<Pupil> pupils = typicalGrade(grade);
        ASSERT_GE(pupils.first().courses.size(), 6) << grade;
        for (const QString& form : builtinTemplateNames()) {
            SCOPED_TRACE(QStringLiteral("grade %1, %2").arg(grade).arg(form).toStdString());
            const PreparedReport r = prepare(form, pupils);
            ASSERT_EQ(r.pageCount(), pupils.size());
            for (int i = 0; i < pupils.size(); ++i)
                EXPECT_EQ(item(r.pages.at(i), "LastName")->text, pupils.at(i).last);
        }
    }
}

namespace {

// pdftotext's words, compatibility forms folded, non-joiners and direction marks dropped.
QStringList pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QString kept;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Format)
            kept += c;
    return kept.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList wordsOf(const QString& s)
{
    QString t = s.normalized(QString::NormalizationForm_KC);
    t.remove(QChar(0x200C));
    return t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

TEST(ReportCards, PdfTextHoldsWholeWordsInPersianLetters)
{
    QTemporaryDir dir;
    QVector<Pupil> pupils = typicalGrade(3);
    // Joined and non-joined letters, lam-alef, a non-joiner; Arabic yeh and kaf as some rows keep them.
    pupils[0].first = "ژیلا";
    pupils[0].last = "رضازاده ملک‌زاده";
    pupils[1].first = "داوود";
    pupils[1].last = "كاظمي";
    pupils[1].father = "مصطفی";
    const QStringList names = {"ژیلا", "رضازاده", "ملک‌زاده", "داوود", "کاظمی", "مصطفی", "محمدی"};
    const struct {
        const char* form;
        QStringList words;  // course names, the year line, the levels that form shows
    } cases[] = {
        {"Reportsh", {"فارسی", "ریاضی", "تحصیلی", "خیلی خوب", "قابل قبول"}},
        {"Reportsh2", {"فارسی", "ریاضی", "تحصیلی", "خیلی خوب", "نیاز به تلاش بیشتر"}},
        {"m1", {"فارسی", "ریاضی", "تحصیلی", "خیلی خوب", "قابل قبول", "نیاز به تلاش بیشتر"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        QVector<Pupil> ps = pupils;
        ps[0].father = "محمدی";
        const PreparedReport r = prepare(c.form, ps);
        const QString pdf = dir.filePath(QString(c.form) + ".pdf");
        QString error;
        ASSERT_TRUE(exportPdf(r, pdf, &error)) << error.toStdString();
        const QStringList words = pdfWords(pdf);
        ASSERT_FALSE(words.isEmpty());
        for (const QString& e : names + c.words)
            for (const QString& w : wordsOf(e))
                EXPECT_TRUE(words.contains(w)) << w.toStdString();
        // Arabic yeh and kaf of the stored rows print in their Persian forms.
        for (const QString& w : words)
            EXPECT_FALSE(w.contains(QChar(0x064A)) || w.contains(QChar(0x0643))) << w.toStdString();
    }
}
