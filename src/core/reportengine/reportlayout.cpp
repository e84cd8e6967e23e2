#include "core/reportengine/reportlayout.h"

#include "core/reportengine/reportapi.h"
#include "core/reportengine/textblock.h"

#include <QRegularExpression>
#include <cmath>

namespace report {

QString persianDigits(const QString& s)
{
    QString t = s;
    for (QChar& c : t)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(0x06F0 + (c.unicode() - '0'));
    return t;
}

QString persianLetters(const QString& s)
{
    QString t = s;
    t.replace(QChar(0x064A), QChar(0x06CC));  // Arabic yeh
    t.replace(QChar(0x0643), QChar(0x06A9));  // Arabic kaf
    return t;
}

QVariant FieldSource::field(const QString& datasetName, const QString& fieldName) const
{
    auto named = [&](const ReportDataset& d, const char* fallback) {
        const QString n = d.name.isEmpty() ? QString::fromLatin1(fallback) : d.name;
        return n.compare(datasetName, Qt::CaseInsensitive) == 0;
    };
    if (named(m_dataset, "Dataset"))
        return m_dataset.fieldIndex(fieldName) < 0 ? QVariant() : m_dataset.value(m_row, fieldName);
    if (named(m_dataset1, "Dataset1"))
        return m_dataset1.fieldIndex(fieldName) < 0 ? QVariant() : m_dataset1.value(0, fieldName);
    return QVariant();
}

QVariant evaluate(const QString& expression, const FieldSource& src, bool* known)
{
    static const QRegularExpression fieldRe(QStringLiteral(
        R"re(^\s*\[?\s*([A-Za-z_][A-Za-z0-9_]*)\s*\.\s*(?:"([^"]*)"|([A-Za-z_][A-Za-z0-9_]*))\s*\]?\s*$)re"));
    static const QRegularExpression dateRe(QStringLiteral(R"(^\s*\[?\s*ShamsiDate\s*\(\s*\)\s*\]?\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (known)
        *known = true;
    if (dateRe.match(expression).hasMatch())
        return src.context().shamsiDate;
    const QRegularExpressionMatch m = fieldRe.match(expression);
    if (m.hasMatch()) {
        const QString f = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        return src.field(m.captured(1), f);
    }
    if (known)
        *known = false;
    return QVariant();
}

namespace {

QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QString();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    default:
        return v.toString();
    }
}

QString formatValue(const ReportObject& o, const QVariant& v)
{
    QString s = valueText(v);
    if (o.trim)
        s = s.trimmed();
    if (o.padDigits > 0 && !s.isEmpty()) {
        bool isNumber = true;
        for (const QChar c : s)
            if (!c.isDigit())
                isNumber = false;
        if (isNumber && s.size() < o.padDigits)
            s = QString(o.padDigits - s.size(), QLatin1Char('0')) + s;
    }
    for (const auto& p : o.valueMap)
        if (p.first == s)
            return p.second;
    return s;
}

}  // namespace

QString resolveText(const ReportObject& o, const FieldSource& src)
{
    QString out;
    const QString& t = o.text;
    int i = 0;
    while (i < t.size()) {
        const int open = t.indexOf(QLatin1Char('['), i);
        if (open < 0) {
            out += t.mid(i);
            break;
        }
        const int close = t.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            out += t.mid(i);
            break;
        }
        out += t.mid(i, open - i);
        bool known = false;
        const QVariant v = evaluate(t.mid(open + 1, close - open - 1), src, &known);
        if (known)
            out += formatValue(o, v);
        else
            out += t.mid(open, close - open + 1);  // not an expression: printed as written
        i = close + 1;
    }
    if (o.kind == ReportObjectKind::Text)
        out = persianLetters(out);
    return o.persianDigits ? persianDigits(out) : out;
}

namespace {

struct BandInstance {
    double height = 0;
    QVector<ReportObject> items;  // band coordinates
};

// A pupil's first name and surname read as one name: when one of them had
// to be set smaller to fit its cell, the other takes the same size.
void matchNameSizes(const ReportBand& band, BandInstance* inst)
{
    static const QRegularExpression first(QStringLiteral(R"(^\s*\[\s*Dataset\s*\.\s*"?FirstName"?\s*\]\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression last(QStringLiteral(R"(^\s*\[\s*Dataset\s*\.\s*"?LastName"?\s*\]\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    int f = -1, l = -1;
    for (int i = 0; i < band.objects.size(); ++i) {
        const ReportObject& o = band.objects.at(i);
        if (o.kind != ReportObjectKind::Text)
            continue;
        if (first.match(o.text).hasMatch())
            f = i;
        else if (last.match(o.text).hasMatch())
            l = i;
    }
    if (f < 0 || l < 0 || band.objects.at(f).font.size != band.objects.at(l).font.size)
        return;
    ReportObject& a = inst->items[f];
    ReportObject& b = inst->items[l];
    if (a.text.isEmpty() || b.text.isEmpty())
        return;
    a.font.size = b.font.size = std::min(a.font.size, b.font.size);
}

BandInstance makeBand(const ReportBand& band, const FieldSource& src)
{
    BandInstance inst;
    inst.height = band.height;
    inst.items.reserve(band.objects.size());
    QVector<double> needs(band.objects.size(), 0.0);
    for (int i = 0; i < band.objects.size(); ++i) {
        ReportObject item = band.objects.at(i);
        switch (item.kind) {
        case ReportObjectKind::Text:
            item.text = resolveText(item, src);
            if (!item.canGrow && !item.stretch)
                shrinkToFit(&item);
            if (item.canGrow || item.stretch) {
                needs[i] = neededHeightMm(item, item.text);
                if (item.canGrow)
                    inst.height = std::max(inst.height, item.rect.y() + needs[i]);
            }
            break;
        case ReportObjectKind::QrCode: {
            ReportObject plain = item;
            plain.persianDigits = false;
            item.text = resolveText(plain, src);
            break;
        }
        case ReportObjectKind::Picture: {
            if (item.name == QLatin1String("picture") && src.context().loadPicture)
                item.imageData = src.context().loadPicture(item.name);
            if (item.imageData.isEmpty()) {
                const QVariant v = evaluate(item.dataField, src);
                if (v.typeId() == QMetaType::QByteArray)
                    item.imageData = v.toByteArray();
            }
            break;
        }
        case ReportObjectKind::Rect:
            break;
        }
        inst.items.append(item);
    }
    matchNameSizes(band, &inst);
    for (int i = 0; i < inst.items.size(); ++i) {
        ReportObject& item = inst.items[i];
        if (item.stretch)
            item.rect.setHeight(std::max(0.0, inst.height - item.rect.y()));
        else if (item.canGrow)
            item.rect.setHeight(std::max(item.rect.height(), needs.at(i)));
    }
    return inst;
}

// Nothing to print: no text, fill, frame or picture.
bool invisible(const ReportObject& o)
{
    return o.kind == ReportObjectKind::Text && o.text.isEmpty() && !o.fill.isValid() && !o.frame.any();
}

class Paginator {
public:
    Paginator(const ReportTemplate& t, PreparedReport* out, FieldSource* src, const PageSink& sink)
        : m_t(t), m_out(out), m_src(src), m_sink(sink)
    {
        m_pageHeader = t.findBand(ReportBandKind::PageHeader);
        m_pageFooter = t.findBand(ReportBandKind::PageFooter);
        m_size = t.page.paperSize();
    }

    void newPage()
    {
        finishPage();
        handOver();
        PreparedPage p;
        p.size = m_size;
        m_out->pages.append(p);
        m_y = m_t.page.topMargin;
        m_bottom = m_size.height() - m_t.page.bottomMargin;
        m_content = false;
        m_lastRow = m_src->row();
        if (m_pageHeader)
            place(makeBand(*m_pageHeader, *m_src), false);
        if (m_pageFooter) {
            // Its height is known only with the page's last row; the band's
            // own height is what the page keeps free for it.
            m_bottom -= m_pageFooter->height;
        }
        if (m_repeat)
            place(*m_repeat, true);
        if (m_continued)
            place(*m_continued, true);
    }

    // A group header repeated at the top of the group's continuation pages.
    void setRepeatedHeader(const BandInstance* b) { m_repeat = b; }
    // The line that names the group on its continuation pages.
    void setContinuation(const BandInstance* b) { m_continued = b; }

    double room() const { return m_bottom - m_y; }
    double freshRoom() const
    {
        double h = m_size.height() - m_t.page.topMargin - m_t.page.bottomMargin;
        if (m_pageHeader)
            h -= m_pageHeader->height;
        if (m_pageFooter)
            h -= m_pageFooter->height;
        return h;
    }
    bool hasContent() const { return m_content; }
    // 0-based number of the page being filled, counting pages handed over.
    int pageIndex() const { return m_handed + int(m_out->pages.size()) - 1; }
    // The sink refused a page.
    bool stopped() const { return m_stopped; }

    // Places a band, on a new page when it does not fit and the page holds
    // something already; a band taller than a whole page is placed anyway.
    double add(const BandInstance& b)
    {
        if (b.height > room() + 1e-9 && m_content)
            newPage();
        return place(b, true);
    }

    void finish()
    {
        finishPage();
        handOver();
    }

private:
    // A finished page goes to the sink and is not kept.
    void handOver()
    {
        if (!m_sink || m_out->pages.isEmpty())
            return;
        const PreparedPage page = std::move(m_out->pages.last());
        m_out->pages.removeLast();
        ++m_handed;
        if (!m_stopped && !m_sink(page))
            m_stopped = true;
    }

    double place(const BandInstance& b, bool content)
    {
        PreparedPage& page = m_out->pages.last();
        const double top = m_y;
        for (ReportObject item : b.items) {
            if (invisible(item))
                continue;
            item.rect.translate(m_t.page.leftMargin, top);
            page.items.append(item);
        }
        m_y += b.height;
        if (content) {
            m_content = true;
            m_lastRow = m_src->row();
        }
        return top;
    }

    void finishPage()
    {
        if (m_out->pages.isEmpty() || !m_pageFooter)
            return;
        const int row = m_src->row();
        m_src->setRow(m_lastRow);
        const BandInstance f = makeBand(*m_pageFooter, *m_src);
        m_src->setRow(row);
        PreparedPage& page = m_out->pages.last();
        const double top = m_size.height() - m_t.page.bottomMargin - f.height;
        for (ReportObject item : f.items) {
            if (invisible(item))
                continue;
            item.rect.translate(m_t.page.leftMargin, top);
            page.items.append(item);
        }
    }

    const ReportTemplate& m_t;
    PreparedReport* m_out;
    FieldSource* m_src;
    const PageSink& m_sink;
    int m_handed = 0;
    bool m_stopped = false;
    const ReportBand* m_pageHeader = nullptr;
    const ReportBand* m_pageFooter = nullptr;
    const BandInstance* m_repeat = nullptr;
    const BandInstance* m_continued = nullptr;
    QSizeF m_size;
    double m_y = 0, m_bottom = 0;
    bool m_content = false;
    int m_lastRow = 0;
};

QString conditionValue(const ReportBand& header, const FieldSource& src)
{
    if (header.condition.isEmpty())
        return QString();
    return valueText(evaluate(header.condition, src));
}

}  // namespace

namespace {

// Pages go to `sink` as they are finished, or stay in `out` without one.
// False when the progress or the sink stopped the work.
bool layOut(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
            const ReportContext& ctx, const ReportProgress& progress, const PageSink& sink, PreparedReport* outReport)
{
    PreparedReport& out = *outReport;
    FieldSource src(dataset, dataset1, ctx);
    const ReportBand* title = t.findBand(ReportBandKind::ReportTitle);
    const ReportBand* header = t.findBand(ReportBandKind::GroupHeader);
    const ReportBand* data = t.findBand(ReportBandKind::MasterData);
    const ReportBand* footer = t.findBand(ReportBandKind::GroupFooter);
    const ReportBand* continued = t.findBand(ReportBandKind::GroupContinued);
    const ReportBand* summary = t.findBand(ReportBandKind::ReportSummary);

    Paginator pages(t, &out, &src, sink);
    pages.newPage();
    if (title)
        pages.add(makeBand(*title, src));

    const bool masterIsDataset1 =
        data && !dataset1.name.isEmpty() && data->dataset.compare(dataset1.name, Qt::CaseInsensitive) == 0;
    const int rowCount = data ? (masterIsDataset1 ? std::min(1, dataset1.rowCount()) : dataset.rowCount()) : 0;

    int row = 0;
    bool firstGroup = true;
    bool stopped = false;
    while (row < rowCount) {
        if ((progress && !progress(row, rowCount)) || pages.stopped()) {
            stopped = true;
            break;
        }
        // One group: the rows up to the next change of the header's condition.
        int end = row + 1;
        if (header) {
            src.setRow(row);
            const QString key = conditionValue(*header, src);
            while (end < rowCount) {
                src.setRow(end);
                if (conditionValue(*header, src) != key)
                    break;
                ++end;
            }
        } else {
            end = rowCount;
        }

        src.setRow(row);
        BandInstance head;
        if (header)
            head = makeBand(*header, src);
        QVector<BandInstance> rows;
        rows.reserve(end - row);
        for (int r = row; r < end; ++r) {
            src.setRow(r);
            rows.append(makeBand(*data, src));
        }
        src.setRow(end - 1);
        BandInstance foot;
        if (footer)
            foot = makeBand(*footer, src);

        src.setRow(row);
        if (header) {
            if (header->startNewPage && !firstGroup && pages.hasContent())
                pages.newPage();
            if (header->keepTogether && pages.hasContent()) {
                double total = head.height + foot.height;
                for (const BandInstance& b : rows)
                    total += b.height;
                if (total > pages.room() && total <= pages.freshRoom())
                    pages.newPage();
            }
            const double y = pages.add(head);
            const QString outline = header->outline.isEmpty() ? QString()
                                                              : resolveText(
                                                                    [&] {
                                                                        ReportObject o;
                                                                        o.text = header->outline;
                                                                        o.persianDigits = false;
                                                                        return o;
                                                                    }(),
                                                                    src)
                                                                    .simplified();
            if (!outline.isEmpty())
                out.outline.append({outline, pages.pageIndex(), y});
        }
        if (header && header->reprintOnNewPage)
            pages.setRepeatedHeader(&head);
        BandInstance more;
        if (continued && !(header && header->reprintOnNewPage)) {  // a repeated header names the group already
            more = makeBand(*continued, src);
            pages.setContinuation(&more);
        }
        for (int r = row; r < end; ++r) {
            src.setRow(r);
            pages.add(rows.at(r - row));
        }
        src.setRow(end - 1);
        if (footer)
            pages.add(foot);
        pages.setRepeatedHeader(nullptr);
        pages.setContinuation(nullptr);
        firstGroup = false;
        row = end;
    }
    if (summary)
        pages.add(makeBand(*summary, src));
    pages.finish();
    return !stopped && !pages.stopped();
}

}  // namespace

PreparedReport prepareReport(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
                             const ReportContext& ctx, const ReportProgress& progress)
{
    PreparedReport out;
    out.templateName = t.name;
    out.source = makeReportSource(t, dataset, dataset1, ctx);
    layOut(t, dataset, dataset1, ctx, progress, PageSink(), &out);
    return out;
}

bool streamReport(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
                  const ReportContext& ctx, const PageSink& sink, QVector<OutlineEntry>* outline,
                  const ReportProgress& progress)
{
    PreparedReport out;
    const bool done = layOut(t, dataset, dataset1, ctx, progress, sink, &out);
    if (outline)
        *outline = out.outline;
    return done;
}

}  // namespace report
