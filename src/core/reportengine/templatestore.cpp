/*
 * Keeps report templates in two caches. One holds the delivered templates, read from application
 * resources the first time each name is asked for. The other holds editable copies, each starting
 * as a copy of the delivered template. setReportTemplate replaces a copy and resetReportTemplate
 * drops it, so the next request copies the delivered template again.
 */
#include "core/reportengine/reportapi.h"

#include <QFile>
#include <QHash>

namespace report {

namespace {

ReportTemplate loadBuiltin(const QString& name)
{
    QFile f(QStringLiteral(":/reports/%1.json").arg(name));
    ReportTemplate t;
    // A name with no resource gives a default-constructed template and logs nothing.
    if (!f.open(QIODevice::ReadOnly))
        return t;
    // The delivered templates are part of the program; one that does not
    // read is a build fault, caught by the tests.
    if (const Result read = ReportTemplate::fromJsonBytes(f.readAll(), &t); !read)
        qWarning("report template %s: %s", qPrintable(name), qPrintable(read.text()));
    return t;
}

QHash<QString, ReportTemplate>& builtins()
{
    static QHash<QString, ReportTemplate> h;
    return h;
}

QHash<QString, ReportTemplate>& edited()
{
    static QHash<QString, ReportTemplate> h;
    return h;
}

}  // namespace

QStringList builtinTemplateNames()
{
    return {QStringLiteral("Reportsh"), QStringLiteral("Reportsh2"), QStringLiteral("m1")};
}

const ReportTemplate& builtinTemplate(const QString& name)
{
    auto& h = builtins();
    auto it = h.find(name);
    // Each name is read from resources once and kept for the rest of the run.
    if (it == h.end())
        it = h.insert(name, loadBuiltin(name));
    return *it;
}

ReportTemplate& reportTemplate(const QString& name)
{
    auto& h = edited();
    auto it = h.find(name);
    // The first request for a name copies the delivered template, so later edits leave the
    // delivered one unchanged.
    if (it == h.end())
        it = h.insert(name, builtinTemplate(name));
    return *it;
}

void setReportTemplate(const QString& name, const ReportTemplate& t) { edited().insert(name, t); }

void resetReportTemplate(const QString& name) { edited().remove(name); }

QString shamsiDateText(const QString& year, const QString& month, const QString& day)
{
    // The parts are joined as given, with no padding: "1402", "3", "5" gives "1402/3/5".
    return year + QLatin1Char('/') + month + QLatin1Char('/') + day;
}

}  // namespace report
