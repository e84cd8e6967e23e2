#include "core/reportengine/reportpainter.h"

#include "core/reportengine/pdftext.h"
#include "core/reportengine/qrcode.h"
#include "core/reportengine/reportapi.h"
#include "core/reportengine/reportlayout.h"
#include "core/reportengine/textblock.h"

#include "core/common/perthread.h"
#include "core/common/savefile.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace report {

namespace {

// Decoded pictures, so a preview that repaints does not decode them again.
// One cache per thread: exports and printing draw on a worker thread.
QImage pictureImage(const QByteArray& data)
{
    static thread_local QCache<QByteArray, QImage>* slot = nullptr;
    QCache<QByteArray, QImage>& cache = perThread(slot, 32 * 1024);  // KB of decoded pixels
    if (QImage* hit = cache.object(data))
        return *hit;
    QImage img = QImage::fromData(data);
    if (!img.isNull())
        cache.insert(data, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

const QrSymbol* qrSymbol(const QString& text, QrLevel level)
{
    static thread_local QCache<QString, QrSymbol>* slot = nullptr;
    QCache<QString, QrSymbol>& cache = perThread(slot, 32);
    const QString key = QString::number(int(level)) + text;
    if (QrSymbol* hit = cache.object(key))
        return hit;
    auto* s = new QrSymbol;
    if (!encodeQr(text, level, s)) {
        delete s;
        return nullptr;
    }
    cache.insert(key, s);
    return cache.object(key);
}

void paintFrame(QPainter* p, const ReportObject& o)
{
    const ReportFrame& f = o.frame;
    if (!f.any() || f.width <= 0)
        return;
    QPen pen(f.color, f.width * kMmPerPx);
    pen.setCapStyle(Qt::SquareCap);
    p->setPen(pen);
    const QRectF& r = o.rect;
    if (f.top)
        p->drawLine(r.topLeft(), r.topRight());
    if (f.bottom)
        p->drawLine(r.bottomLeft(), r.bottomRight());
    if (f.left)
        p->drawLine(r.topLeft(), r.bottomLeft());
    if (f.right)
        p->drawLine(r.topRight(), r.bottomRight());
}

// One side of a frame on the page: a line across (horizontal) or down.
struct Stroke {
    bool horizontal = true;
    double at = 0, from = 0, to = 0;  // mm
    QRgb color = 0;
    double width = 0;  // px
};

// Frame lines nearer than this are one line on paper, drawn once halfway
// between them: boxes that meet, give or take a rounding of their layout,
// would print as a heavier double line. Lines further apart are where their
// boxes put them.
constexpr double kSameLineMm = 0.15;

QVector<Stroke> frameStrokes(const PreparedPage& page)
{
    QVector<Stroke> out;
    for (const ReportObject& o : page.items) {
        const ReportFrame& f = o.frame;
        if (!f.any() || f.width <= 0)
            continue;
        const QRectF& r = o.rect;
        const QRgb c = f.color.rgba();
        if (f.top)
            out.append({true, r.top(), r.left(), r.right(), c, f.width});
        if (f.bottom)
            out.append({true, r.bottom(), r.left(), r.right(), c, f.width});
        if (f.left)
            out.append({false, r.left(), r.top(), r.bottom(), c, f.width});
        if (f.right)
            out.append({false, r.right(), r.top(), r.bottom(), c, f.width});
    }
    return out;
}

// Coordinates within kSameLineMm of the next take the middle of their run.
QHash<double, double> snapped(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    QHash<double, double> to;
    int first = 0;
    for (int i = 1; i <= values.size(); ++i) {
        if (i < values.size() && values.at(i) - values.at(i - 1) <= kSameLineMm)
            continue;
        const double middle = (values.at(first) + values.at(i - 1)) / 2;
        for (int k = first; k < i; ++k)
            to.insert(values.at(k), middle);
        first = i;
    }
    return to;
}

void paintFrames(QPainter* p, const PreparedPage& page)
{
    // Lines of one colour and width go out together: one pen set-up and, in
    // a PDF, one path.
    const QVector<FrameLine> all = frameLines(page);
    for (int i = 0; i < all.size();) {
        int j = i;
        QVector<QLineF> lines;
        for (; j < all.size() && all.at(j).color == all.at(i).color && all.at(j).width == all.at(i).width; ++j)
            lines.append(all.at(j).line);
        QPen pen(QColor::fromRgba(all.at(i).color), all.at(i).width * kMmPerPx);
        pen.setCapStyle(Qt::SquareCap);
        p->setPen(pen);
        p->drawLines(lines);
        i = j;
    }
}

void paintPicture(QPainter* p, const ReportObject& o)
{
    if (o.imageData.isEmpty())
        return;
    const QImage img = pictureImage(o.imageData);
    if (img.isNull() || o.rect.isEmpty())
        return;
    QRectF target = o.rect;
    if (o.keepAspect) {
        QSizeF s = img.size();
        s.scale(o.rect.size(), Qt::KeepAspectRatio);
        target.setSize(s);
        if (o.center)
            target.moveCenter(o.rect.center());
    }
    p->drawImage(target, img);
}

void paintQr(QPainter* p, const ReportObject& o)
{
    if (o.text.isEmpty())
        return;
    const QrSymbol* sym = qrSymbol(o.text, o.qrLevel);
    if (!sym)
        return;
    const int border = o.quietZone ? 4 : 0;
    const int n = sym->size + 2 * border;
    // Whole device pixels per module keep the symbol sharp on images.
    const QTransform dev = p->deviceTransform();
    const QRectF box = dev.mapRect(o.rect);
    const double perMm = box.width() / std::max(1e-9, o.rect.width());
    const double nominal = o.moduleSize * kMmPerPx * perMm;
    double m = std::min(nominal, std::min(box.width(), box.height()) / n);
    if (m >= 2)
        m = std::floor(m);
    const double side = m * n;
    QPointF origin = box.topLeft();
    if (o.center)
        origin += QPointF((box.width() - side) / 2, (box.height() - side) / 2);
    origin = QPointF(std::round(origin.x()), std::round(origin.y()));
    p->save();
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::NoPen);
    const QColor ink = o.textColor;
    for (int y = 0; y < sym->size; ++y) {
        int x = 0;
        while (x < sym->size) {
            if (!sym->isDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < sym->size && sym->isDark(x, y))
                ++x;
            p->fillRect(QRectF(origin.x() + (start + border) * m, origin.y() + (y + border) * m, (x - start) * m, m),
                        ink);
        }
    }
    p->restore();
}

}  // namespace

namespace {

void paintContent(QPainter* p, const ReportObject& item)
{
    if (item.fill.isValid())
        p->fillRect(item.rect, item.fill);
    switch (item.kind) {
    case ReportObjectKind::Text:
        drawText(p, item);
        break;
    case ReportObjectKind::Picture:
        paintPicture(p, item);
        break;
    case ReportObjectKind::QrCode:
        paintQr(p, item);
        break;
    case ReportObjectKind::Rect:
        break;
    }
}

}  // namespace

QVector<FrameLine> frameLines(const PreparedPage& page)
{
    QVector<Stroke> strokes = frameStrokes(page);
    if (strokes.isEmpty())
        return {};
    QVector<double> xs, ys;
    for (const Stroke& s : strokes) {
        (s.horizontal ? ys : xs).append(s.at);
        (s.horizontal ? xs : ys).append(s.from);
        (s.horizontal ? xs : ys).append(s.to);
    }
    const QHash<double, double> sx = snapped(xs), sy = snapped(ys);
    for (Stroke& s : strokes) {
        const QHash<double, double>& along = s.horizontal ? sx : sy;
        s.at = (s.horizontal ? sy : sx).value(s.at);
        s.from = along.value(s.from);
        s.to = along.value(s.to);
    }
    std::sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) {
        return std::tie(a.color, a.width, a.horizontal, a.at, a.from) <
               std::tie(b.color, b.width, b.horizontal, b.at, b.from);
    });
    // Pieces of one line that touch or overlap are one stroke.
    QVector<FrameLine> out;
    auto add = [&](const Stroke& s) {
        const QLineF line = s.horizontal ? QLineF(QPointF(s.from, s.at), QPointF(s.to, s.at))
                                         : QLineF(QPointF(s.at, s.from), QPointF(s.at, s.to));
        out.append({line, s.color, s.width});
    };
    Stroke run = strokes.first();
    for (int i = 1; i < strokes.size(); ++i) {
        const Stroke& s = strokes.at(i);
        if (s.horizontal == run.horizontal && s.color == run.color && s.width == run.width && s.at == run.at &&
            s.from <= run.to) {
            run.to = std::max(run.to, s.to);
            continue;
        }
        add(run);
        run = s;
    }
    add(run);
    return out;
}

void paintItem(QPainter* p, const ReportObject& item)
{
    paintContent(p, item);
    paintFrame(p, item);
}

void paintPage(QPainter* p, const PreparedPage& page)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setRenderHint(QPainter::TextAntialiasing, true);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const ReportObject& item : page.items)
        paintContent(p, item);
    paintFrames(p, page);
    p->restore();
}

QString documentTitle(const QString& templateName, const ReportDataset& rows)
{
    const QString form = templateName == QLatin1String("Reportsh")    ? QStringLiteral("Sarvinak")
                         : templateName == QLatin1String("Reportsh2") ? QStringLiteral("Sarvinak تابستان")
                         : templateName == QLatin1String("m1")        ? QStringLiteral("فرم ب")
                                                                      : templateName;
    const QString dash = QStringLiteral(" \u2013 ");
    QString title = QStringLiteral("کارنامه") + dash + form;
    QString grade = rows.value(0, QStringLiteral("Grade")).toString().trimmed();
    if (grade.isEmpty())
        grade = rows.value(0, QStringLiteral("GradeId")).toString();
    if (!grade.isEmpty())
        title += dash + QStringLiteral("پایه ") + grade;
    bool known = false;
    const int code = rows.value(0, QStringLiteral("TimeYear")).toInt(&known);
    if (known && code > 0)  // a year code: its last two digits before 1400, its last three from 1400 on
        title += dash + QStringLiteral("سال ") + QString::number(code < 100 ? 1300 + code : 1000 + code);
    return persianDigits(persianLetters(title));
}

QString documentTitle(const PreparedReport& r)
{
    return r.source ? documentTitle(r.templateName, r.source->dataset) : r.templateName;
}

QString documentAuthor(const ReportDataset& rows)
{
    return persianLetters(rows.value(0, QStringLiteral("SchoolName")).toString().trimmed());
}

QString documentAuthor(const PreparedReport& r) { return r.source ? documentAuthor(r.source->dataset) : QString(); }

QImage renderPage(const PreparedReport& r, int page, double dpi)
{
    if (page < 0 || page >= r.pages.size())
        return QImage();
    return renderPage(r.pages.at(page), dpi);
}

QImage renderPage(const PreparedPage& pg, double dpi)
{
    const double perMm = dpi / 25.4;
    QImage img(qRound(pg.size.width() * perMm), qRound(pg.size.height() * perMm), QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(perMm, perMm);
    paintPage(&p, pg);
    p.end();
    return img;
}

Result writePdf(const QString& path, const QString& title, const std::function<bool(const PageSink&)>& produce,
                const QString& stoppedMessage, const QString& author, const std::function<bool()>& keepGoing)
{
    bool stopped = false, empty = false;
    const Result written = savefile::write(path, [&](QIODevice* device, QString* detail) {
        // Qt's file goes to a temporary file first; the text layer is set as
        // it is copied into place, one object at a time.
        QTemporaryFile raw(QDir(QDir::tempPath()).filePath(QStringLiteral("sarvinak-pdf-XXXXXX")));
        if (!raw.open()) {
            *detail = raw.errorString();
            return false;
        }
        QPdfWriter writer(&raw);
        writer.setCreator(QStringLiteral("Sarvinak"));
        writer.setTitle(title);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter p;
        bool started = false;
        const auto sink = [&](const PreparedPage& page) {
            // The first page's size is the document's: known only when it comes.
            writer.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
            if (!started) {
                if (!p.begin(&writer)) {
                    *detail = QStringLiteral("PDF writer did not start");
                    return false;
                }
                started = true;
            } else {
                writer.newPage();
            }
            const double perMm = writer.resolution() / 25.4;
            p.save();
            p.scale(perMm, perMm);
            paintPage(&p, page);
            p.restore();
            return true;
        };
        const bool produced = produce(sink);
        if (!produced) {
            stopped = detail->isEmpty();
            if (started)
                p.end();
            return false;
        }
        if (!started) {
            empty = true;
            return false;
        }
        if (!p.end()) {
            *detail = QStringLiteral("PDF not finished");
            return false;
        }
        if (!raw.flush() || raw.error() != QFileDevice::NoError) {
            *detail = raw.errorString();
            return false;
        }
        // The pass asks to go on as it works: a window keeps turning its events.
        switch (fixPdfText(&raw, device, author, nullptr, keepGoing)) {
        case PdfTextOutcome::Rewritten:
            break;
        case PdfTextOutcome::Stopped:
            stopped = true;
            return false;
        case PdfTextOutcome::NotRecognised: {
            // A file the pass cannot read keeps Qt's own text layer.
            raw.seek(0);
            char piece[64 * 1024];
            for (qint64 n = 0; (n = raw.read(piece, sizeof piece)) > 0;) {
                if (device->write(piece, n) != n) {
                    *detail = device->errorString();
                    return false;
                }
            }
            break;
        }
        case PdfTextOutcome::WriteFailed:
            *detail = device->errorString();
            return false;
        }
        if (keepGoing && !keepGoing()) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (written.ok())
        return written;
    return empty     ? Result::failure(QStringLiteral("گزارش صفحه‌ای ندارد."))
           : stopped ? Result::failure(stoppedMessage)
                     : written;
}

Result exportPdf(const PreparedReport& r, const QString& path, const ReportProgress& progress, const QString& title,
                 const QString& author)
{
    if (r.pages.isEmpty())
        return Result::failure(QStringLiteral("گزارش صفحه‌ای ندارد."));
    return writePdf(
        path, title.isEmpty() ? documentTitle(r) : title,
        [&](const PageSink& sink) {
            for (int i = 0; i < r.pages.size(); ++i)
                if ((progress && !progress(i, r.pages.size())) || !sink(r.pages.at(i)))
                    return false;
            return true;
        },
        QStringLiteral("ساختن پرونده PDF لغو شد."), author.isEmpty() ? documentAuthor(r) : author,
        // A cancel while the text is set still leaves no file.
        [&] { return !progress || progress(r.pages.size() - 1, r.pages.size()); });
}

PngPageWriter::PngPageWriter(const QString& directory, const QString& baseName, double dpi, int digits)
    : m_directory(directory), m_baseName(baseName), m_dpi(dpi), m_digits(std::max(3, digits))
{
}

PngPageWriter::~PngPageWriter() = default;

QString PngPageWriter::fileName(const QString& directory, int page, int digits) const
{
    return QDir(directory).filePath(
        QStringLiteral("%1-%2.png").arg(m_baseName).arg(page + 1, digits, 10, QLatin1Char('0')));
}

Result PngPageWriter::add(const PreparedPage& page)
{
    const QString target = fileName(m_directory, m_files.size(), m_digits);
    if (!m_partial) {
        if (!QDir().mkpath(m_directory))
            return Result::failure(QStringLiteral("پوشه «%1» ساخته نشد.").arg(QDir::toNativeSeparators(m_directory)));
        // Beside the pages, on the same disk: moving them in is a rename.
        auto partial =
            std::make_unique<QTemporaryDir>(QDir(m_directory).filePath(m_baseName + QStringLiteral(".partial-XXXXXX")));
        if (!partial->isValid())
            return savefile::problem(target, partial->errorString());
        m_partial = std::move(partial);
    }
    const QImage image = renderPage(page, m_dpi);
    const QString path = fileName(m_partial->path(), m_files.size(), m_digits);
    const Result written =
        savefile::write(path, [&](QIODevice* device, QString*) { return image.save(device, "PNG"); });
    if (!written)
        return savefile::problem(target, written.detail());
    m_files.append(path);
    return Result();
}

Result PngPageWriter::finish()
{
    if (!m_partial)
        return Result();
    // More pages than the numbers had room for: all names widened, so that
    // they still sort in page order.
    const int digits = std::max(m_digits, int(QString::number(m_files.size()).size()));
    // Pages of an earlier export with the same names go aside first, and come
    // back if anything cannot be moved.
    const QString aside = m_partial->filePath(QStringLiteral("earlier"));
    if (!QDir().mkpath(aside))
        return savefile::problem(fileName(m_directory, 0, digits), QStringLiteral("cannot make %1").arg(aside));
    std::vector<std::pair<QString, QString>> movedAside, movedIn;  // from, to
    auto undo = [&] {
        for (auto it = movedIn.rbegin(); it != movedIn.rend(); ++it)
            QFile::rename(it->second, it->first);
        for (auto it = movedAside.rbegin(); it != movedAside.rend(); ++it)
            QFile::rename(it->second, it->first);
    };
    // Every page of an earlier export of the same name goes, not only those
    // this one replaces: pages past the new last one, or numbered with more
    // digits, would otherwise read as part of it.
    QStringList earlier;
    for (int i = 0; i < m_files.size(); ++i)
        if (const QString target = fileName(m_directory, i, digits); QFileInfo::exists(target))
            earlier << target;
    const QRegularExpression pageName(
        QStringLiteral("^%1-[0-9]{3,}\\.png$").arg(QRegularExpression::escape(m_baseName)));
    const QDir directory(m_directory);
    for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (pageName.match(name).hasMatch() && !earlier.contains(directory.filePath(name)))
            earlier << directory.filePath(name);
    for (const QString& target : earlier) {
        const QString kept = QDir(aside).filePath(QFileInfo(target).fileName());
        if (!QFile::rename(target, kept)) {
            undo();
            return Result::failure(
                QStringLiteral(
                    "پرونده «%1» جایگزین نشد؛ اگر در برنامه دیگری باز است آن را "
                    "ببندید و دوباره تلاش کنید. پرونده‌های قبلی دست نخورده ماندند.")
                    .arg(QDir::toNativeSeparators(target)));
        }
        movedAside.emplace_back(target, kept);
    }
    QStringList placed;
    for (int i = 0; i < m_files.size(); ++i) {
        const QString target = fileName(m_directory, i, digits);
        if (!QFile::rename(m_files.at(i), target)) {
            undo();
            return Result::failure(
                QStringLiteral(
                    "پرونده «%1» در جای خود گذاشته نشد. پرونده‌های قبلی دست نخورده ماندند.")
                    .arg(QDir::toNativeSeparators(target)));
        }
        movedIn.emplace_back(m_files.at(i), target);
        placed << target;
    }
    m_files = placed;
    m_digits = digits;
    m_partial.reset();  // the earlier pages with it
    return Result();
}

Result exportPng(const PreparedReport& r, const QString& directory, const QString& baseName, double dpi,
                 QStringList* files, const ReportProgress& progress)
{
    if (!QDir().mkpath(directory))
        return Result::failure(QStringLiteral("پوشه «%1» ساخته نشد.").arg(QDir::toNativeSeparators(directory)));
    PngPageWriter writer(directory, baseName, dpi, int(QString::number(r.pages.size()).size()));
    for (int i = 0; i < r.pages.size(); ++i) {
        if (progress && !progress(i, r.pages.size()))
            return Result::failure(QStringLiteral("ساختن تصویرها لغو شد."));
        if (const Result added = writer.add(r.pages.at(i)); !added)
            return added;
    }
    if (const Result finished = writer.finish(); !finished)
        return finished;
    if (files)
        *files += writer.files();
    return Result();
}

}  // namespace report
