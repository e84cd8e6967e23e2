#include "core/reportengine/preparedreport.h"

#include "core/common/savefile.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace report {

namespace {
const char* const kFormat = "prepared-report";
}

QJsonObject PreparedReport::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), QLatin1String(kFormat));
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("template"), templateName);
    QJsonArray pa;
    for (const PreparedPage& p : pages) {
        QJsonObject po;
        po.insert(QStringLiteral("w"), p.size.width());
        po.insert(QStringLiteral("h"), p.size.height());
        QJsonArray items;
        for (const ReportObject& item : p.items)
            items.append(item.toJson());
        po.insert(QStringLiteral("items"), items);
        pa.append(po);
    }
    o.insert(QStringLiteral("pages"), pa);
    QJsonArray oa;
    for (const OutlineEntry& e : outline)
        oa.append(QJsonObject{
            {QStringLiteral("text"), e.text}, {QStringLiteral("page"), e.page}, {QStringLiteral("y"), e.y}});
    o.insert(QStringLiteral("outline"), oa);
    return o;
}

Result PreparedReport::fromJson(const QJsonObject& o, PreparedReport* out)
{
    auto bad = [&](const QString& why) {
        return Result::failure(QStringLiteral("این پرونده گزارش آماده نیست") +
                               (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)) + QLatin1Char('.'));
    };
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        !o.value(QStringLiteral("pages")).isArray())
        return bad(QString());
    PreparedReport r;
    r.templateName = o.value(QStringLiteral("template")).toString();
    for (const QJsonValue& pv : o.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject po = pv.toObject();
        PreparedPage p;
        p.size = QSizeF(po.value(QStringLiteral("w")).toDouble(), po.value(QStringLiteral("h")).toDouble());
        if (p.size.isEmpty())
            return bad(QStringLiteral("اندازه صفحه"));
        for (const QJsonValue& iv : po.value(QStringLiteral("items")).toArray()) {
            ReportObject item;
            if (const Result read = ReportObject::fromJson(iv.toObject(), &item); !read)
                return bad(read.message());
            p.items.append(item);
        }
        r.pages.append(p);
    }
    for (const QJsonValue& ev : o.value(QStringLiteral("outline")).toArray()) {
        const QJsonObject eo = ev.toObject();
        OutlineEntry e{eo.value(QStringLiteral("text")).toString(), eo.value(QStringLiteral("page")).toInt(),
                       eo.value(QStringLiteral("y")).toDouble()};
        if (e.page < 0 || e.page >= r.pages.size())
            return bad(QStringLiteral("فهرست"));
        r.outline.append(e);
    }
    *out = r;
    return Result();
}

Result savePreparedReport(const PreparedReport& r, const QString& path)
{
    return savefile::write(path, QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact))
        .prefixed(QStringLiteral("گزارش ذخیره نشد. "));
}

Result loadPreparedReport(const QString& path, PreparedReport* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("پرونده «%1» باز نشد (%2)").arg(path, f.errorString()));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (!doc.isObject())
        return Result::failure(QStringLiteral("این پرونده گزارش آماده نیست (%1).").arg(pe.errorString()));
    return PreparedReport::fromJson(doc.object(), out);
}

std::shared_ptr<ReportSource> makeReportSource(const ReportTemplate& t, const ReportDataset& dataset,
                                               const ReportDataset& dataset1, const ReportContext& ctx)
{
    auto source = std::make_shared<ReportSource>();
    source->report = t;
    source->dataset = dataset;
    source->dataset1 = dataset1;
    source->context = ctx;
    return source;
}

}  // namespace report
