#include "core/carddesk/cardcheck.h"
#include "core/carddesk/duplicates.h"
#include "core/carddesk/pupilsearch.h"
#include "core/cli/cli.h"
#include "core/db/codes.h"

namespace cli {

namespace {

QString yesNo(const carddesk::PupilYear& y, carddesk::CardForm form)
{
    return y.complete(form) ? QStringLiteral("کامل") : QStringLiteral("ناقص (%1 درس)").arg(y.gaps[int(form)]);
}

int cmdFind(CliContext& c)
{
    if (c.args.isEmpty())
        return c.usage(QStringLiteral("find TEXT"));
    if (!c.openDbToRead())
        return 1;
    const carddesk::PupilSearch found = carddesk::findPupils(c.args.join(QLatin1Char(' ')));
    if (!found.result)
        return c.fail(found.result);
    for (const carddesk::FoundPupil& p : found.pupils) {
        c.out << p.studentCode << '\t' << p.firstName << ' ' << p.lastName << '\t' << QStringLiteral("نام پدر: ")
              << p.fatherName << '\t' << QStringLiteral("کد ملی: ") << p.nationalCodeText() << '\t'
              << db::statusName(p.status) << Qt::endl;
        for (const carddesk::PupilYear& y : p.years)
            c.out << "    " << y.solarYear << '\t' << QStringLiteral("پایه ") << db::gradeName(y.gradeId) << '\t'
                  << QStringLiteral("کلاس ") << y.className << " (" << y.classCode << ")\t" << y.courses
                  << QStringLiteral(" درس") << '\t' << QStringLiteral("توصیفی: ")
                  << yesNo(y, carddesk::CardForm::Sarvinak) << '\t' << QStringLiteral("تابستان: ")
                  << yesNo(y, carddesk::CardForm::Summer) << '\t' << QStringLiteral("فرم ب: ")
                  << yesNo(y, carddesk::CardForm::FormB) << Qt::endl;
    }
    if (found.matched > found.pupils.size())
        c.out << QStringLiteral("… و %1 دانش آموز دیگر؛ جستجو را دقیق‌تر کنید.")
                     .arg(found.matched - found.pupils.size())
              << Qt::endl;
    if (found.matched == 0) {
        c.err << QStringLiteral("دانش آموزی با «%1» پیدا نشد.").arg(c.args.join(QLatin1Char(' '))) << Qt::endl;
        return 1;
    }
    return 0;
}

int cmdRegister(CliContext& c)
{
    const QString form = QStringLiteral("register [--out FILE.xls]");
    const QString out = c.takeOption(QStringLiteral("--out"));
    if (!c.args.isEmpty())
        return c.usage(form);
    if (!c.openDbToRead())
        return 1;
    QVector<carddesk::RegisterRow> rows;
    if (const Result read = carddesk::loadRegister(&rows); !read)
        return c.fail(read);
    if (!out.isEmpty()) {
        if (const Result written = carddesk::exportRegister(out, rows); !written)
            return c.fail(written);
        c.out << rows.size() << Qt::endl;
        return 0;
    }
    c.out << carddesk::registerHeadings().join(QLatin1Char('\t')) << Qt::endl;
    for (const carddesk::RegisterRow& r : rows) {
        QStringList cells;
        for (const QVariant& v : carddesk::registerCells(r))
            cells << v.toString();
        c.out << cells.join(QLatin1Char('\t')) << Qt::endl;
    }
    return 0;
}

int cmdLevels(CliContext& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("levels"));
    if (!c.openDbToRead())
        return 1;
    QVector<carddesk::StrayLevel> stray;
    if (const Result read = carddesk::strayLevels(&stray); !read)
        return c.fail(read);
    for (const carddesk::StrayLevel& s : stray)
        c.out << s.line() << Qt::endl;
    return 0;
}

}  // namespace

void registerDeskCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("find"), QStringLiteral("find TEXT"), cmdFind});
    cmds.push_back({QStringLiteral("register"), QStringLiteral("register [--out FILE.xls]"), cmdRegister});
    cmds.push_back({QStringLiteral("levels"), QStringLiteral("levels   (stored levels outside 1 to 4)"), cmdLevels});
}

}  // namespace cli
