#include "core/reportengine/fitpage.h"

#include "core/reportengine/reportlayout.h"
#include "core/reportengine/textblock.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace report {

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

ReportTemplate tightened(const ReportTemplate& t, Room room)
{
    ReportTemplate s = t;
    if (room == Room::AsDesigned)
        return s;
    for (ReportBand& b : s.bands) {
        if (b.kind != ReportBandKind::MasterData)
            continue;
        for (ReportObject& o : b.objects) {
            if (o.kind != ReportObjectKind::Text || o.rotation != 0)
                continue;
            const double needed = (kInkRoomMm - report::inkClearanceMm(o.font)) / report::kMmPerPx;
            o.gapY = std::min(o.gapY, std::max(0.0, needed));
            if (room == Room::LineSpacing && isShrinkable(o))
                o.lineSpacing = std::min(o.lineSpacing, 0.0);
        }
    }
    return s;
}

QString overflowMessage(const QVector<CardFit>& cards)
{
    QStringList names;
    for (const CardFit& c : cards)
        if (c.pages > 1)
            names << QStringLiteral("%1 (کد %2، %3 صفحه)")
                         .arg(c.pupil, report::persianDigits(c.code), report::persianDigits(QString::number(c.pages)));
    if (names.isEmpty())
        return QString();
    return QStringLiteral(
               "کارنامه این دانش آموزان حتی با قلم کوچک‌تر در یک صفحه جا نشد و در بیش از یک صفحه چاپ شد: ") +
           names.join(QStringLiteral("، "));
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
              const ReportContext& ctx, const std::function<bool(const PreparedReport&)>& take,
              QVector<fitpage::CardFit>* cardFits, const ReportProgress& progress = {})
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
        if (progress && !progress(runs.at(i).first, dataset.rowCount()))
            return false;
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

        fitpage::CardFit fit;
        fit.pupil = QStringLiteral("%1 %2").arg(rows.value(0, QStringLiteral("FirstName")).toString().trimmed(),
                                                rows.value(0, QStringLiteral("LastName")).toString().trimmed());
        fit.code = rows.value(0, QStringLiteral("StudentCode")).toString();
        const double largest = largestShrinkable(card);
        fit.fontPt = largest;
        PreparedReport r = prepareReport(card, rows, dataset1, cardCtx);
        replay->recording = false;
        // Smaller letters first, then the empty space, each time with the
        // largest letters that keep the card on one page.
        bool fitted = r.pageCount() <= 1;
        for (fitpage::Room room : {fitpage::Room::AsDesigned, fitpage::Room::RowPadding, fitpage::Room::LineSpacing}) {
            for (double by = room == fitpage::Room::AsDesigned ? fitpage::kStepPt : 0;
                 !fitted && (by == 0 || largest - by >= fitpage::kFloorPt - 1e-9); by += fitpage::kStepPt) {
                // A card may take dozens of tries: the window answers between them.
                if (progress && !progress(runs.at(i).first, dataset.rowCount()))
                    return false;
                replay->next = 0;
                const ReportTemplate smaller = fitpage::tightened(fitpage::shrunk(card, by), room);
                PreparedReport tried = prepareReport(smaller, rows, dataset1, cardCtx);
                if (tried.pageCount() <= 1) {
                    r = std::move(tried);
                    fitted = true;
                    fit.fontPt = largestShrinkable(smaller);
                    fit.room = room;
                }
            }
        }
        fit.pages = r.pageCount();
        if (cardFits)
            cardFits->append(fit);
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
                                   const ReportContext& ctx, QVector<fitpage::CardFit>* cards,
                                   const ReportProgress& progress)
{
    if (!fits(t, dataset))
        return prepareReport(t, dataset, dataset1, ctx, progress);
    PreparedReport out;
    out.templateName = t.name;
    auto source = makeReportSource(t, dataset, dataset1, ctx);
    source->layout = [](const ReportTemplate& t, const ReportDataset& d, const ReportDataset& d1,
                        const ReportContext& c,
                        const ReportProgress& p) { return prepareReportFitted(t, d, d1, c, nullptr, p); };
    out.source = source;
    fitCards(
        t, dataset, dataset1, ctx,
        [&](const PreparedReport& r) {
            const int offset = out.pages.size();
            for (OutlineEntry e : r.outline) {
                e.page += offset;
                out.outline.append(e);
            }
            out.pages += r.pages;
            return true;
        },
        cards, progress);
    return out;
}

bool streamReportFitted(const ReportTemplate& t, const ReportDataset& dataset, const ReportDataset& dataset1,
                        const ReportContext& ctx, const PageSink& sink, QVector<fitpage::CardFit>* cards)
{
    if (!fits(t, dataset))
        return streamReport(t, dataset, dataset1, ctx, sink);
    return fitCards(
        t, dataset, dataset1, ctx,
        [&](const PreparedReport& r) {
            for (const PreparedPage& page : r.pages)
                if (!sink(page))
                    return false;
            return true;
        },
        cards);
}

}  // namespace report
