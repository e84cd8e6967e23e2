#include "core/reportengine/fitpage.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace fitpage {

bool isShrinkable(const ReportObject& o)
{
    static const QRegularExpression cell(QStringLiteral(R"(\[\s*Dataset\s*\.\s*"?\s*(sharh|Tosifi[123])\s*"?\s*\])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return o.kind == ReportObjectKind::Text && cell.match(o.text).hasMatch();
}

ReportTemplate shrunk(const ReportTemplate& t, double by)
{
    ReportTemplate s = t;
    for (ReportBand& b : s.bands)
        for (ReportObject& o : b.objects)
            if (isShrinkable(o) && o.font.size > kFloorPt)
                o.font.size = std::max(kFloorPt, o.font.size - by);
    return s;
}

}  // namespace fitpage

namespace {

// Largest font among the shrinkable cells; 0 when there are none.
double largestShrinkable(const ReportTemplate& t)
{
    double m = 0;
    for (const ReportBand& b : t.bands)
        for (const ReportObject& o : b.objects)
            if (fitpage::isShrinkable(o))
                m = std::max(m, o.font.size);
    return m;
}

// Pupils can be laid out one at a time only when each starts a page of its own.
bool pagePerPupil(const ReportTemplate& t)
{
    static const QRegularExpression byPupil(
        QStringLiteral(R"(^\s*\[?\s*Dataset\s*\.\s*"?\s*StudentCode\s*"?\s*\]?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const ReportBand* header = t.findBand(ReportBandKind::GroupHeader);
    const ReportBand* data = t.findBand(ReportBandKind::MasterData);
    return header && data && header->startNewPage && byPupil.match(header->condition).hasMatch() &&
           data->dataset.compare(QLatin1String("Dataset"), Qt::CaseInsensitive) == 0;
}

void removeBands(ReportTemplate* t, ReportBandKind kind)
{
    t->bands.erase(
        std::remove_if(t->bands.begin(), t->bands.end(), [kind](const ReportBand& b) { return b.kind == kind; }),
        t->bands.end());
}

// Answers a picture request the same way on every try for one pupil, so that
// a question put to the user is asked once.
struct PictureReplay {
    std::function<QByteArray(const QString&)> ask;
    QVector<QByteArray> answers;
    int next = 0;
    bool recording = true;
};

}  // namespace

namespace {

// The cards of every pupil, each fitted, handed to `take` one pupil at a time
// (pages numbered from 0 within the card); false when `take` stopped.
bool fitCards(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
              const ReportContext& ctx, const std::function<bool(const PreparedReport&)>& take)
{
    const int key = dataset.fieldIndex(QStringLiteral("StudentCode"));
    // Runs of rows of one pupil, in stored order, as the layout groups them.
    QVector<QPair<int, int>> runs;
    for (int r = 0; r < dataset.rowCount(); ++r) {
        const QString code = dataset.rows.at(r).value(key).toString();
        if (runs.isEmpty() || dataset.rows.at(runs.last().first).value(key).toString() != code)
            runs.append({r, 0});
        ++runs.last().second;
    }

    for (int i = 0; i < runs.size(); ++i) {
        ReportTemplate card = t;
        if (i > 0)
            removeBands(&card, ReportBandKind::ReportTitle);
        if (i < runs.size() - 1)
            removeBands(&card, ReportBandKind::ReportSummary);

        ReportDataset rows;
        rows.name = dataset.name;
        rows.fields = dataset.fields;
        rows.rows = dataset.rows.mid(runs.at(i).first, runs.at(i).second);

        ReportContext cardCtx = ctx;
        auto replay = std::make_shared<PictureReplay>();
        if (ctx.loadPicture) {
            replay->ask = ctx.loadPicture;
            cardCtx.loadPicture = [replay](const QString& name) {
                if (replay->recording) {
                    replay->answers.append(replay->ask(name));
                    return replay->answers.last();
                }
                return replay->next < replay->answers.size() ? replay->answers.at(replay->next++) : QByteArray();
            };
        }

        PreparedReport r = prepareReport(card, rows, dataset1, cardCtx);
        replay->recording = false;
        const double largest = largestShrinkable(card);
        for (double by = fitpage::kStepPt; r.pageCount() > 1 && largest - by + fitpage::kStepPt > fitpage::kFloorPt;
             by += fitpage::kStepPt) {
            replay->next = 0;
            PreparedReport smaller = prepareReport(fitpage::shrunk(card, by), rows, dataset1, cardCtx);
            if (smaller.pageCount() <= 1)
                r = smaller;
        }
        if (!take(r))
            return false;
    }
    return true;
}

bool fits(const ReportTemplate& t, const ReportDataset& dataset)
{
    return pagePerPupil(t) && dataset.fieldIndex(QStringLiteral("StudentCode")) >= 0 && dataset.rowCount() > 0;
}

}  // namespace

PreparedReport prepareReportFitted(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
                                   const ReportContext& ctx)
{
    if (!fits(t, dataset))
        return prepareReport(t, dataset, dataset1, ctx);
    PreparedReport out;
    out.templateName = t.name;
    auto source = makeReportSource(t, dataset, dataset1, ctx);
    source->layout = prepareReportFitted;
    out.source = source;
    fitCards(t, dataset, dataset1, ctx, [&](const PreparedReport& r) {
        const int offset = out.pages.size();
        for (OutlineEntry e : r.outline) {
            e.page += offset;
            out.outline.append(e);
        }
        out.pages += r.pages;
        return true;
    });
    return out;
}

bool streamReportFitted(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
                        const ReportContext& ctx, const PageSink& sink)
{
    if (!fits(t, dataset))
        return streamReport(t, dataset, dataset1, ctx, sink);
    return fitCards(t, dataset, dataset1, ctx, [&](const PreparedReport& r) {
        for (const PreparedPage& page : r.pages)
            if (!sink(page))
                return false;
        return true;
    });
}
