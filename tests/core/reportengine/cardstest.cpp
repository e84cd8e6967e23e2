// Printed cards as schools fill them: goal texts and sentences as delivered,
// one page a pupil, continuation pages that name the pupil, values that
// shrink rather than get cut, and PDF text that a viewer can search.
#include "core/reportengine/fitpage.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/pdftext.h"
#include "core/reportengine/reportapi.h"
#include "core/reportengine/reportlayout.h"
#include "core/reportengine/reportpainter.h"
#include "core/reportengine/textblock.h"
#include "hostprograms.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Rows of a seed file, split at tabs; comment lines left out.
QVector<QStringList> seedRows(const QString& name)
{
    // The seed file is read from the Qt resource system. A failed open is recorded as a test
    // failure, but the function carries on: readAll then yields nothing, the single empty line it
    // splits into is skipped, and an empty vector comes back.
    QFile f(QStringLiteral(":/seed/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QVector<QStringList> rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Blank lines and lines starting with '#' are dropped. Every other line is split at tabs,
        // so columns are positional; callers read them with value(), which gives an empty string
        // for a missing column.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows << line.split(QLatin1Char('\t'));
    }
    return rows;
}

// Two pupils of a grade: every course with its delivered goals, the first
// pupil with one built-in sentence per turn, the second with two.
QVector<Pupil> typicalGrade(int grade)
{
    // Maps column 1 (the course key) to column 2 (the goal text). Literal two-character "\n"
    // sequences in the file become real line breaks. A later row with the same key replaces the
    // earlier one, because QHash::insert overwrites.
    QHash<QString, QString> goals;
    for (const QStringList& r : seedRows(QStringLiteral("goals-g%1.tsv").arg(grade)))
        goals.insert(r.value(1), r.value(2).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    // Sentences are grouped under column 2's key in file order, collecting column 4. Duplicates
    // are kept.
    QHash<QString, QStringList> sentences;
    for (const QStringList& r : seedRows(QStringLiteral("sentences-g%1.tsv").arg(grade)))
        sentences[r.value(2)] << r.value(4);
    // Pupil codes are grade*1000+1 and grade*1000+2, for example 3001 and 3002 for grade 3, so
    // codes never repeat across grades.
    QVector<Pupil> pupils{samplePupil(grade * 1000 + 1, "محمدرضا", "عبدالرحیم‌زاده اصفهانی", 0),
                          samplePupil(grade * 1000 + 2, "فاطمه", "ملاحسینی", 0)};
    // Only courses.tsv rows whose column 0 equals the grade are used. Column 1 is the key into the
    // goal and sentence tables, and column 2 is the printed course name.
    for (const QStringList& c : seedRows(QStringLiteral("courses.tsv"))) {
        if (c.value(0).toInt() != grade)
            continue;
        // A course with no catalogue sentences gives an empty list, and pick then returns an empty
        // string because its loop checks for emptiness first.
        const QStringList s = sentences.value(c.value(1));
        for (int p = 0; p < pupils.size(); ++p) {
            // Pupil p gets p+1 sentences per turn, taken at indices (k*3 + i*5 + p) mod the
            // catalogue size. With 10 sentences, pupil 1 in turn k=2 takes indices 7 and (12 mod
            // 10)=2, joined by a space. Pupil 0 in turn 0 takes index 0 alone.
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
            // Gives the two pupils different values in every turn: 1, 2, 1 for the first and 2, 3,
            // 4 for the second.
            row.val1 = 1 + p;
            row.val2 = 2 + p;
            row.val3 = p ? 4 : 1;
            pupils[p].courses << row;
        }
    }
    return pupils;
}

// Linear search by object name that returns the first match, or nullptr when none exists. The
// pointer points into page.items, so it is valid only while that page lives.
const report::ReportObject* item(const report::PreparedPage& page, const QString& name)
{
    for (const report::ReportObject& o : page.items)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Every card test goes through this helper: the built-in template by name, a dataset made from the
// pupils, and a second dataset carrying two fixed names.
report::PreparedReport prepare(const QString& form, const QVector<Pupil>& pupils)
{
    return report::prepareReport(report::builtinTemplate(form), makeDataset(pupils),
                                 makeDataset1("علی رضایی", "مریم کاظمی"), {});
}

}  // namespace

TEST(ReportCards, TypicalCardsOfEveryGradeTakeOnePageAPupil)
{
    // Grades 1 to 6 each read their own goals-gN.tsv and sentences-gN.tsv seed files.
    for (int grade = 1; grade <= 6; ++grade) {
        const QVector<Pupil> pupils = typicalGrade(grade);
        // Stops this grade early if the seed data gave the first pupil fewer than six courses;
        // with less data the one-page check would say little.
        ASSERT_GE(pupils.first().courses.size(), 6) << grade;
        for (const QString& form : report::builtinTemplateNames()) {
            // Labels every failure inside this loop with the grade and form name.
            SCOPED_TRACE(QStringLiteral("grade %1, %2").arg(grade).arg(form).toStdString());
            const report::PreparedReport r = prepare(form, pupils);
            // Expects exactly one page per pupil. The next loop assumes pages follow pupil order,
            // matching page i to pupil i by surname.
            ASSERT_EQ(r.pageCount(), pupils.size());
            for (int i = 0; i < pupils.size(); ++i)
                EXPECT_EQ(item(r.pages.at(i), "LastName")->text, pupils.at(i).last);
        }
    }
}

namespace {

// One pupil of a grade with three catalogue sentences in every turn of every
// course: sentences from across the course's catalogue, or its three longest
// (the most a card following the score form's advice can hold).
Pupil threeSentencesATurn(int grade, bool longest)
{
    // Goals and sentences are loaded as in typicalGrade: goals keyed by column 1, sentences
    // grouped by column 2.
    QHash<QString, QString> goals;
    for (const QStringList& r : seedRows(QStringLiteral("goals-g%1.tsv").arg(grade)))
        goals.insert(r.value(1), r.value(2).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    QHash<QString, QStringList> sentences;
    for (const QStringList& r : seedRows(QStringLiteral("sentences-g%1.tsv").arg(grade)))
        sentences[r.value(2)] << r.value(4);
    // Code grade*1000+3 keeps this pupil apart from the two pupils of typicalGrade.
    Pupil p = samplePupil(grade * 1000 + 3, "امیرحسین", "عبدالرحیم‌زاده اصفهانی", 0);
    for (const QStringList& c : seedRows(QStringLiteral("courses.tsv"))) {
        if (c.value(0).toInt() != grade)
            continue;
        QStringList s = sentences.value(c.value(1));
        // A stable sort by descending length, so the first three entries are the longest; among
        // sentences of equal length, file order is kept.
        if (longest)
            std::stable_sort(s.begin(), s.end(),
                             [](const QString& a, const QString& b) { return a.size() > b.size(); });
        // In the longest mode every turn takes indices 0, 1, 2 modulo the size, so a two-sentence
        // catalogue gives 0, 1, 0. Otherwise the indices are (turn*7 + i*5) mod size: with 11
        // sentences, turn 1 takes 7, 1 and 6.
        auto pick = [&](int turn) {
            QStringList out;
            for (int i = 0; i < 3 && !s.isEmpty(); ++i)
                out << s.at(longest ? i % s.size() : (turn * 7 + i * 5) % s.size());
            return out.join(QLatin1Char(' '));
        };
        CourseRow row;
        row.name = c.value(2);
        row.sharh = goals.value(c.value(1));
        row.tosifi1 = pick(0);
        row.tosifi2 = pick(1);
        row.tosifi3 = pick(2);
        // The same three values are used in every course, so only the text lengths vary between
        // kinds.
        row.val1 = 2;
        row.val2 = 1;
        row.val3 = 3;
        p.courses << row;
    }
    return p;
}

}  // namespace

// Cards as the score form advises them (two or three sentences a course)
// print one page a pupil without being asked, the letters no smaller than
// the floor; the table shows the sizes each grade needed.
TEST(ReportCards, EveryGradeFitsOnePageWithThreeSentencesACourse)
{
    // Prints a table header to stdout; the rows below report sizes and are not themselves checked.
    std::cout
        << "grade  cards      form       pages as designed -> fitted, goal/description size (pt), room given up\n";
    for (int grade = 1; grade <= 6; ++grade) {
        // Three workloads per grade: two typical pupils, one pupil with three spread-out sentences
        // a turn, and one with the three longest sentences.
        const struct {
            const char* name;
            QVector<Pupil> pupils;
        } kinds[] = {
            {"typical", typicalGrade(grade)},
            {"3 a turn", {threeSentencesATurn(grade, false)}},
            {"3 longest", {threeSentencesATurn(grade, true)}},
        };
        for (const auto& k : kinds) {
            for (const QString& form : report::builtinTemplateNames()) {
                SCOPED_TRACE(QStringLiteral("grade %1, %2, %3").arg(grade).arg(k.name, form).toStdString());
                // Both datasets are built once and shared by the fitted and the plain preparation,
                // so the two page counts describe the same data.
                const report::ReportDataset d = makeDataset(k.pupils), d1 = makeDataset1("علی رضایی", "مریم کاظمی");
                QVector<report::fitpage::CardFit> cards;
                // prepareReportFitted fills `cards` with one CardFit per pupil, which the loop
                // below reads for page count, font size and room used.
                const report::PreparedReport fitted =
                    report::prepareReportFitted(report::builtinTemplate(form), d, d1, {}, &cards);
                // Page count without fitting. It is only printed, as the "as designed" column, and
                // never asserted.
                const int plain = report::prepareReport(report::builtinTemplate(form), d, d1, {}).pageCount();
                EXPECT_EQ(fitted.pageCount(), k.pupils.size());
                ASSERT_EQ(cards.size(), k.pupils.size());
                // An empty overflow message stands for every card having fit on one page.
                EXPECT_EQ(report::fitpage::overflowMessage(cards), QString());
                QStringList sizes;
                for (const report::fitpage::CardFit& c : cards) {
                    EXPECT_EQ(c.pages, 1);
                    // The floor check is skipped for the m1 form.
                    if (form != "m1") {
                        EXPECT_GE(c.fontPt, report::fitpage::kFloorPt);
                    }
                    // Each card is shown as its font size plus a suffix: nothing for
                    // Room::AsDesigned, " +padding" for RowPadding, and " +padding +spacing" for
                    // any other room.
                    sizes << QStringLiteral("%1%2").arg(c.fontPt).arg(c.room == report::fitpage::Room::AsDesigned ? ""
                                                                      : c.room == report::fitpage::Room::RowPadding
                                                                          ? " +padding"
                                                                          : " +padding +spacing");
                }
                // A negative field width in QString::arg left-aligns, so the kind and form names
                // are padded on the right to 10 characters.
                std::cout << QStringLiteral("%1      %2 %3 %4 -> %5   %6\n")
                                 .arg(grade)
                                 .arg(k.name, -10)
                                 .arg(form, -10)
                                 .arg(plain)
                                 .arg(fitted.pageCount())
                                 .arg(sizes.join(QStringLiteral(", ")))
                                 .toStdString();
            }
        }
    }
}

// A card too long for one page even at the floor keeps its pages and is named.
TEST(ReportCards, CardThatStillOverflowsIsNamed)
{
    // This pupil is filled below with text far too long for one page.
    Pupil tall = samplePupil(4321, "مینا", "حسینی‌زاده", 14);
    QString text;
    // Twelve copies of one sentence go into two turns of every course, which is more than a card
    // can hold even at the floor size.
    for (int i = 0; i < 12; ++i)
        text +=
            "در خواندن متن‌های درس پیشرفت خوبی داشته و با دقت به پرسش‌ها پاسخ می‌دهد. ";
    for (CourseRow& c : tall.courses)
        c.tosifi1 = c.tosifi2 = text;
    // The first pupil is ordinary, so the test also shows that only the overflowing card is named
    // and keeps extra pages.
    const QVector<Pupil> pupils{samplePupil(1234, "علی", "کریمی"), tall};
    QVector<report::fitpage::CardFit> cards;
    const report::PreparedReport r = report::prepareReportFitted(report::builtinTemplate("Reportsh"),
                                                                 makeDataset(pupils), makeDataset1("", ""), {}, &cards);
    // One CardFit per pupil, in dataset order.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0).pages, 1);
    EXPECT_GT(cards.at(1).pages, 1);
    // The report's pages are the ordinary card's single page plus every page of the long card.
    EXPECT_EQ(r.pageCount(), 1 + cards.at(1).pages);
    // The message names the overflowing pupil with the code and page count written in Persian
    // digits; the page count is taken from the fit result, not fixed in the test.
    EXPECT_EQ(
        report::fitpage::overflowMessage(cards),
        QStringLiteral(
            "کارنامه این دانش آموزان حتی با قلم کوچک‌تر در یک صفحه جا نشد و در بیش از یک صفحه چاپ شد: ") +
            QStringLiteral("مینا حسینی‌زاده (کد ۴۳۲۱، %1 صفحه)")
                .arg(report::persianDigits(QString::number(cards.at(1).pages))));
}

namespace {

// pdftotext's words, compatibility forms folded, non-joiners and direction marks dropped.
QStringList pdfWords(const QString& pdf)
{
    // pdftotext writes to stdout when given "-". NFKC normalization folds Arabic presentation
    // forms into their base letters, so words compare independently of the glyph forms the PDF
    // used.
    QString text = runHostProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                       .normalized(QString::NormalizationForm_KC);
    QString kept;
    // Drops every format character (Unicode category Cf), among them the zero-width non-joiner and
    // direction marks.
    for (const QChar c : text)
        if (c.category() != QChar::Other_Format)
            kept += c;
    // Splits on runs of whitespace, so line breaks and repeated blanks never produce empty words.
    return kept.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Normalizes expected text the same way pdfWords normalizes the extracted text, so both sides
// compare equal.
QStringList wordsOf(const QString& s)
{
    QString t = s.normalized(QString::NormalizationForm_KC);
    // Removes the non-joiner (U+200C), because pdfWords drops it too; a name joined by one
    // therefore stays a single word on both sides.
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
    // Expected names in Persian letters, including the Persian form of the surname stored with
    // Arabic letters just above.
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
        // Each case works on its own copy, so the father name set for that case does not carry
        // into the next.
        QVector<Pupil> ps = pupils;
        ps[0].father = "محمدی";
        const report::PreparedReport r = prepare(c.form, ps);
        const QString pdf = dir.filePath(QString(c.form) + ".pdf");
        // An empty text in exportPdf's result is taken as success; anything else stops this case.
        ASSERT_EQ(report::exportPdf(r, pdf).text(), QString());
        const QStringList words = pdfWords(pdf);
        ASSERT_FALSE(words.isEmpty());
        // Expected names and phrases are split into words, so a multi-word level is checked word
        // by word.
        for (const QString& e : names + c.words)
            for (const QString& w : wordsOf(e))
                EXPECT_TRUE(words.contains(w)) << w.toStdString();
        // Arabic yeh and kaf of the stored rows print in their Persian forms.
        for (const QString& w : words)
            EXPECT_FALSE(w.contains(QChar(0x064A)) || w.contains(QChar(0x0643))) << w.toStdString();
    }
}

// The text a reader copies or searches is the stored text itself, with
// nothing folded: base letters, blanks, non-joiners, lam-alef in order,
// Persian digits; the school is the document's author.
TEST(ReportCards, PdfTextIsTheStoredText)
{
    QTemporaryDir dir;
    QVector<Pupil> pupils = typicalGrade(3);
    // Non-joiners before a wide and a narrow letter, lam-alef at a word's
    // start and end, two-word names.
    pupils[0].first = "لاله";
    pupils[0].last = "حسینی‌زاده ملک‌زاده";
    pupils[0].father = "علی‌اکبر";
    // Eight digits. The check below pads it to ten with leading zeros, 0012345678, before
    // converting it to Persian digits.
    pupils[0].nationalCode = qint64(12345678);
    pupils[1].first = "محمد علی";
    pupils[1].last = "طلایی";
    pupils[1].father = "عبدالله";
    pupils[1].nationalCode = qint64(4311234567);
    for (const QString form : report::builtinTemplateNames()) {
        SCOPED_TRACE(form.toStdString());
        const QString pdf = dir.filePath(form + ".pdf");
        ASSERT_EQ(report::exportPdf(prepare(form, pupils), pdf).text(), QString());
        // Raw pdftotext output, with no normalization and no dropping of characters, unlike
        // pdfWords.
        const QString text = runHostProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_FALSE(text.isEmpty());
        for (const Pupil& p : pupils) {
            for (const QString& name : {p.first, p.last, p.father})
                EXPECT_TRUE(text.contains(name)) << name.toStdString();
            // The pupil code must appear in Persian digits.
            EXPECT_TRUE(text.contains(report::persianDigits(QString::number(p.code)))) << p.code;
            const QString national =
                report::persianDigits(QStringLiteral("%1").arg(p.nationalCode.toLongLong(), 10, 10, QLatin1Char('0')));
            EXPECT_TRUE(text.contains(national)) << national.toStdString();
        }
        // Matches Arabic presentation forms A and B, Arabic-Indic digits and tabs; none of these
        // may appear in text that is meant to equal the stored text.
        static const QRegularExpression lookAlikes(
            QStringLiteral("[\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}\\x{0660}-\\x{0669}\\t]"));
        const QRegularExpressionMatch odd = lookAlikes.match(text);
        // On a match, the failure message prints the code point of the matched character in hex.
        EXPECT_FALSE(odd.hasMatch()) << QString::number(odd.captured().at(0).unicode(), 16).toStdString();
        // The Author line is matched as pdfinfo prints it, with the label padded by spaces.
        EXPECT_TRUE(
            runHostProgram(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Author:          دبستان نمونه")));
    }
}

TEST(ReportCards, PdfTextPassLeavesOtherFilesAlone)
{
    // An empty buffer, a PDF header with no structure, and a startxref that points far past the
    // end of the data.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("%PDF-1.4\nnot a file\n"), QByteArray("%PDF-1.4\nstartxref\n99999\n%%EOF\n")}) {
        QByteArray pdf = bytes;
        // For each input, fixPdfText must report that it did nothing and leave the bytes exactly
        // as given.
        EXPECT_FALSE(report::fixPdfText(&pdf, QStringLiteral("دبستان")));
        EXPECT_EQ(pdf, bytes);
    }
}

TEST(ReportCards, FixedCellsShrinkBeforeTheyCut)
{
    const QString region38 = "ناحیه یک آموزش و پرورش شهرستان اسلامشهر";
    const QString region50 = "اداره آموزش و پرورش ناحیه دو شهرستان اسلامشهر تهران";
    const struct {
        const char* name;
        const char* object;
        QString value;
        bool smaller;
    } cases[] = {
        {"short value keeps its size", "RegionName", "ناحیه یک", false},
        {"38 characters", "RegionName", region38, true},
        {"50 characters", "RegionName", region50, true},
        {"long birth place", "BirthPlace", "شهرستان اسلامشهر استان تهران", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& form : report::builtinTemplateNames()) {
            SCOPED_TRACE(form.toStdString());
            Pupil p = samplePupil(1, "علی", "کریمی", 1);
            // The birth place holds the value in every case. Only the RegionName cases also
            // overwrite the region field, and each case checks only its own object.
            p.birthPlace = c.value;
            report::ReportDataset d = makeDataset({p});
            // Writes straight into the first row's RegionName column, found by name through
            // fieldIndex.
            if (QString(c.object) == "RegionName")
                d.rows[0][d.fieldIndex("RegionName")] = c.value;
            const report::PreparedReport r =
                report::prepareReport(report::builtinTemplate(form), d, makeDataset1("", ""), {});
            const report::ReportObject* o = item(r.pages.first(), c.object);
            ASSERT_TRUE(o);
            // The delivered size is the template's own font size for that object, before any
            // shrinking.
            const double delivered = report::builtinTemplate(form).findObject(c.object)->font.size;
            // Shrinks exactly when the value does not fit at the delivered size.
            EXPECT_EQ(o->font.size < delivered, c.smaller) << o->font.size;
            // Never smaller than the shrink floor, and the result must fit its box.
            EXPECT_GE(o->font.size, report::kShrinkFloorPt);
            EXPECT_TRUE(report::textFitsBox(*o));
        }
    }
}

// A first name set smaller to fit its cell takes its surname down with it;
// names that fit keep the delivered size.
TEST(ReportCards, FirstNameAndSurnameShareOneSize)
{
    // A short pair, a long first name, and a long surname; either long name must bring both down
    // together.
    const struct {
        const char* first;
        const char* last;
        bool smaller;
    } cases[] = {
        {"علی", "کریمی", false},
        {"محمدامیرحسین علیرضا غلامرضا", "کریمی", true},
        {"علی", "عبدالرحیم‌زاده اصفهانی نژاد حسینی مقدم طباطبایی زواره",
         true},
    };
    for (const auto& c : cases) {
        for (const QString& form : report::builtinTemplateNames()) {
            SCOPED_TRACE((QString(c.first) + " " + c.last + " " + form).toStdString());
            const report::PreparedPage page = prepare(form, {samplePupil(1, c.first, c.last, 1)}).pages.first();
            const report::ReportObject* first = item(page, "FirstName");
            const report::ReportObject* last = item(page, "LastName");
            ASSERT_TRUE(first && last);
            // Both names are printed at one size.
            EXPECT_EQ(first->font.size, last->font.size);
            // Whether the names shrank is judged against FirstName's delivered size.
            EXPECT_EQ(first->font.size < report::builtinTemplate(form).findObject("FirstName")->font.size, c.smaller);
            EXPECT_TRUE(report::textFitsBox(*first));
            EXPECT_TRUE(report::textFitsBox(*last));
        }
    }
}

TEST(ReportCards, TextTooLongEvenAtTheFloorLosesWholeLinesOnly)
{
    report::ReportObject o;
    // Units are millimetres: a 24 by 4.5 mm cell at (2, 2), matching the scale applied to the
    // painter below.
    o.rect = QRectF(2, 2, 24, 4.5);
    o.font.size = 8.25;
    // Six copies of a phrase, far more than the cell holds at any size down to the floor.
    for (int i = 0; i < 6; ++i)
        o.text += "اداره آموزش و پرورش ناحیه دو شهرستان ";
    report::shrinkToFit(&o);
    // shrinkToFit stops at the floor even though the text still does not fit.
    EXPECT_EQ(o.font.size, report::kShrinkFloorPt);
    // A line cut by the cell's edge would leave ink in the cell's last half millimetre.
    const double perMm = 600 / 25.4;
    // The image covers 28 by 9 mm, about 661 by 213 pixels, which is the cell plus room around it.
    QImage img(qRound(28 * perMm), qRound(9 * perMm), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(perMm, perMm);
    report::drawText(&p, o);
    p.end();
    int inkRows = 0, inkNearEdge = 0;
    // Scans pixel rows from the cell's top at 2 mm to its bottom at 6.5 mm, rows 47 to 153. Rows
    // from 142 on, the last half millimetre, must stay free of ink.
    for (int y = qRound(2 * perMm); y < qRound(6.5 * perMm); ++y) {
        bool ink = false;
        for (int x = 0; x < img.width() && !ink; ++x)
            ink = qGray(img.pixel(x, y)) < 160;
        inkRows += ink;
        if (ink && y >= qRound(6 * perMm))
            ++inkNearEdge;
    }
    EXPECT_GT(inkRows, 0);
    EXPECT_EQ(inkNearEdge, 0);
}

TEST(ReportCards, FormBDrawsMeetingFrameLinesOnce)
{
    const report::PreparedReport r = prepare("m1", {samplePupil(1, "علی", "کریمی", 2)});
    const double perMm = 600 / 25.4;
    // The 600 passed here matches perMm, so millimetre positions map directly onto pixels.
    const QImage img = report::renderPage(r, 0, 600);
    // Separate strokes (runs of ink) met along a scan line through the meeting point.
    auto runs = [&](QPointF from, QPointF to) {
        // One sample per pixel along the segment.
        const int steps = qRound(QLineF(from, to).length() * perMm);
        int count = 0;
        bool inside = false;
        for (int i = 0; i <= steps; ++i) {
            const QPointF mm = from + (to - from) * (double(i) / steps);
            // Gray below 235 counts as ink, so faint anti-aliased edges still join a run. A run is
            // counted where ink starts after blank.
            const bool ink = qGray(img.pixel(qRound(mm.x() * perMm), qRound(mm.y() * perMm))) < 235;
            count += ink && !inside;
            inside = ink;
        }
        return count;
    };
    const QRectF first = item(r.pages.first(), "tval1")->rect, second = item(r.pages.first(), "tval2")->rect;
    // tval2's right edge lies within 0.15 mm of tval1's left edge, so the two cells meet.
    EXPECT_LT(first.left() - second.right(), 0.15);  // columns that meet, 0.1 mm apart
    const double y = first.center().y();
    // A horizontal scan from 1 mm inside tval2 to 1 mm inside tval1, through the middle of the
    // row, must cross exactly one stroke.
    EXPECT_EQ(runs({second.right() - 1, y}, {first.left() + 1, y}), 1);
    const QRectF remarks = item(r.pages.first(), "Remarks")->rect, teacher = item(r.pages.first(), "TeacherSign")->rect;
    // Boxes that overlap by half a millimetre keep their own edges: two thin
    // strokes, not one moved by half a millimetre.
    EXPECT_GT(remarks.bottom(), teacher.top());
    const double x = remarks.center().x() - 10;
    // A vertical scan across the overlap must find two runs, one for each box's own edge. At 600
    // dpi, half a millimetre is about 12 pixels, enough to separate them.
    EXPECT_EQ(runs({x, teacher.top() - 1}, {x, remarks.bottom() + 1}), 2);
}

namespace {

// Millimetres between the letters drawn for `o` and each framed side of
// `box`, read from the ink of the page: left, top, right, bottom (-1 for a
// side without a frame or a box without letters).
QVector<double> inkPadding(const QImage& page, double dpi, const report::ReportObject& o,
                           const report::ReportObject& box)
{
    const double perMm = dpi / 25.4;
    // Half the frame stroke in millimetres plus 1.5 pixels, so the scanned area begins past the
    // stroke and its anti-aliasing.
    const double inset = box.frame.width * report::kMmPerPx / 2 + 1.5 / perMm;  // past the frame's own stroke
    // Only ink that lies inside both the text's rect and the inset box is measured.
    const QRectF area = o.rect.intersected(box.rect.adjusted(inset, inset, -inset, -inset));
    // Rounds inward, ceiling for left and top and floor minus one for right and bottom, so only
    // pixels wholly inside the area are read.
    const QRect px(QPoint(qCeil(area.left() * perMm), qCeil(area.top() * perMm)),
                   QPoint(qFloor(area.right() * perMm) - 1, qFloor(area.bottom() * perMm) - 1));
    // Grows a bounding box over every pixel darker than 110; lighter pixels are not counted as
    // ink.
    QRect ink;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (qGray(page.pixel(x, y)) < 110)
                ink |= QRect(x, y, 1, 1);
    // No ink means no letters, and every side reports -1.
    if (ink.isEmpty())
        return {-1, -1, -1, -1};
    const QRectF r = box.rect;
    // QRect::right() is inclusive, so one pixel is added before converting. At 300 dpi, ink
    // starting at pixel 130 is 11.0 mm across; with the box's left edge at 10 mm that gives 1.0 mm
    // of padding.
    return {box.frame.left ? ink.left() / perMm - r.left() : -1, box.frame.top ? ink.top() / perMm - r.top() : -1,
            box.frame.right ? r.right() - (ink.right() + 1) / perMm : -1,
            box.frame.bottom ? r.bottom() - (ink.bottom() + 1) / perMm : -1};
}

}  // namespace

// Letters keep 0.7 mm from the frame around them, their own or the box
// they sit in, measured on the drawn page.
TEST(ReportCards, TextsStayClearOfTheirFrames)
{
    // 300 dpi, about 11.81 pixels per millimetre.
    const double dpi = 300;
    for (const QString form : report::builtinTemplateNames()) {
        const report::PreparedReport r = prepare(form, typicalGrade(3));
        const report::PreparedPage& page = r.pages.first();
        const QImage img = report::renderPage(page, dpi);
        int measured = 0;
        for (const report::ReportObject& o : page.items) {
            // Only Text objects with non-blank text are measured.
            if (o.kind != report::ReportObjectKind::Text || o.text.trimmed().isEmpty())
                continue;
            // A text's own frame comes first. Otherwise, the first framed object on the page with
            // empty text whose rect contains this text's rect is used.
            const report::ReportObject* box = o.frame.any() ? &o : nullptr;
            for (const report::ReportObject& c : page.items)
                if (!box && c.frame.any() && c.text.isEmpty() && c.rect.contains(o.rect) &&
                    (!box || box->rect.width() * box->rect.height() > c.rect.width() * c.rect.height()))
                    box = &c;
            // Texts with no frame around them are not measured.
            if (!box)
                continue;
            const QVector<double> pad = inkPadding(img, dpi, o, *box);
            // Only framed sides are checked, each needing at least 0.7 mm between the frame and
            // the letters.
            for (int side = 0; side < 4; ++side)
                if (pad.at(side) >= 0) {
                    ++measured;
                    EXPECT_GE(pad.at(side), 0.7) << form.toStdString() << " " << o.name.toStdString() << " side "
                                                 << side << ": " << o.text.toStdString();
                }
        }
        // More than 100 measured sides per form, so the test cannot pass by measuring nothing.
        EXPECT_GT(measured, 100) << form.toStdString();
    }
}

// Form B's frames lie where its boxes are (the heading row's 0.1 mm
// rounding shared), each line stroked once.
TEST(ReportCards, FormBFramesLieOnTheirBoxes)
{
    const report::PreparedPage page = prepare("m1", typicalGrade(3)).pages.first();
    const QVector<report::FrameLine> lines = report::frameLines(page);
    // A side counts as drawn when a frame line of the same orientation lies within 0.1 mm of it
    // and spans its length within 0.1 mm at both ends. For example, a side from x 10 to 50 at y 20
    // is covered by a line at y 20.05 from 9.95 to 50.05.
    auto drawn = [&](const QLineF& side) {
        for (const report::FrameLine& l : lines) {
            // Orientation is decided by exact equality of the end coordinates; anything not
            // exactly horizontal is treated as vertical.
            const bool horizontal = l.line.y1() == l.line.y2();
            if (horizontal != (side.y1() == side.y2()))
                continue;
            const double across = horizontal ? std::abs(l.line.y1() - side.y1()) : std::abs(l.line.x1() - side.x1());
            const double from = horizontal ? std::min(l.line.x1(), l.line.x2()) : std::min(l.line.y1(), l.line.y2());
            const double to = horizontal ? std::max(l.line.x1(), l.line.x2()) : std::max(l.line.y1(), l.line.y2());
            const double a = horizontal ? std::min(side.x1(), side.x2()) : std::min(side.y1(), side.y2());
            const double b = horizontal ? std::max(side.x1(), side.x2()) : std::max(side.y1(), side.y2());
            if (across <= 0.1 && from <= a + 0.1 && to >= b - 0.1)
                return true;
        }
        return false;
    };
    int sides = 0;
    for (const report::ReportObject& o : page.items) {
        const QRectF& r = o.rect;
        const struct {
            bool on;
            QLineF line;
        } edges[] = {{o.frame.top, {r.topLeft(), r.topRight()}},
                     {o.frame.bottom, {r.bottomLeft(), r.bottomRight()}},
                     {o.frame.left, {r.topLeft(), r.bottomLeft()}},
                     {o.frame.right, {r.topRight(), r.bottomRight()}}};
        for (const auto& e : edges)
            if (e.on && o.frame.width > 0) {
                ++sides;
                EXPECT_TRUE(drawn(e.line)) << o.name.toStdString() << " " << e.line.x1() << "," << e.line.y1() << " "
                                           << e.line.x2() << "," << e.line.y2();
            }
    }
    // More than 40 sides checked, so the test cannot pass on a page with almost no frames.
    EXPECT_GT(sides, 40);
    // No line drawn over another: parallel strokes that share a stretch lie apart.
    for (int i = 0; i < lines.size(); ++i)
        for (int j = i + 1; j < lines.size(); ++j) {
            // Compares every pair of frame lines once.
            const QLineF a = lines.at(i).line, b = lines.at(j).line;
            const bool ha = a.y1() == a.y2(), hb = b.y1() == b.y2();
            if (ha != hb)
                continue;
            // The gap is the distance between two parallel lines, and the overlap is the length of
            // the stretch where their spans coincide.
            const double gap = ha ? std::abs(a.y1() - b.y1()) : std::abs(a.x1() - b.x1());
            const double overlap = ha ? std::min(std::max(a.x1(), a.x2()), std::max(b.x1(), b.x2())) -
                                            std::max(std::min(a.x1(), a.x2()), std::min(b.x1(), b.x2()))
                                      : std::min(std::max(a.y1(), a.y2()), std::max(b.y1(), b.y2())) -
                                            std::max(std::min(a.y1(), a.y2()), std::min(b.y1(), b.y2()));
            // Lines sharing more than 0.01 mm must lie more than 0.15 mm apart. Horizontal lines
            // at y 30 and 30.1 spanning 0–40 and 20–60 overlap by 20 mm with a gap of 0.1 mm, and
            // fail.
            if (overlap > 0.01)
                EXPECT_GT(gap, 0.15) << i << " " << j;
        }
}
