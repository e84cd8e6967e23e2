// report_bench [PUPILS [ROUNDS]]: one grade of PUPILS pupils x 11 courses
// printed as the descriptive form (Reportsh) and as Form B (m1) to PDF, in
// interleaved pairs with the floor; without an argument 300 and 3,000
// pupils. Each measurement runs in a process of its own so that its peak
// memory is its own.
//
// The engine streams, as the command line does: each page is drawn into the
// PDF as soon as it is laid out.
//
// Floor: a bare QPdfWriter program drawing the same texts line by line (broken
// into lines before the clock starts, as a program that knows its texts
// would have them), the same frames, photo and QR code a page, with no
// layout step.
#include "../common/benchschool.h"
#include "core/appcore/fonts.h"
#include "core/db/schema.h"
#include "core/reportengine/qrcode.h"
#include "core/reportengine/reportapi.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextStream>
#include <sys/resource.h>

namespace {

// Reads a tab-separated resource and returns one field of each line, counting fields from zero;
// empty lines and lines starting with '#' are skipped, a line with too few fields gives an empty
// string, and each literal backslash-n pair becomes a real line break.
QStringList seedColumn(const QString& path, int column)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        out << line.section(QLatin1Char('\t'), column, column).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return out;
}

// Builds a 300x400 JPEG (quality 85) whose background hue is seed*37 mod 360, so neighbouring
// pupils get different pictures; for example, seed 10 gives hue 370 mod 360 = 10.
QByteArray photo(int seed)
{
    QImage img(300, 400, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(seed * 37 % 360, 90, 200));
    QPainter p(&img);
    p.setBrush(QColor(230, 200, 170));
    p.drawEllipse(80, 60, 140, 180);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    return bytes;
}

// outq rows of one grade, as the class window leaves them.
report::ReportDataset grade(int pupils)
{
    // Column 2 of the goals file and column 4 of the sentences file are the texts cycled through
    // the rows below.
    const QStringList goals = seedColumn(QStringLiteral(":/seed/goals-g6.tsv"), 2);
    const QStringList sentences = seedColumn(QStringLiteral(":/seed/sentences-g6.tsv"), 4);
    const QStringList levels = {QStringLiteral("خیلی خوب"), QStringLiteral("خوب"), QStringLiteral("قابل قبول"),
                                QStringLiteral("نیاز به تلاش بیشتر")};
    report::ReportDataset d;
    d.name = QStringLiteral("Dataset");
    // The field list is taken from the outq table's schema in its order, so any column not set
    // below stays a null QVariant.
    for (const db::Column& c : db::findTable(QStringLiteral("outq"))->columns)
        d.fields << c.name;
    // Each pupil gives 11 rows, one per course, so 300 pupils make 3,300 rows.
    for (int s = 0; s < pupils; ++s) {
        // Encoded once per pupil and shared by that pupil's eleven course rows.
        const QByteArray face = photo(s);
        for (int c = 0; c < 11; ++c) {
            // The row is sized to the field count and filled by index through fieldIndex.
            QVector<QVariant> row(d.fields.size());
            auto set = [&](const char* f, const QVariant& v) { row[d.fieldIndex(QLatin1String(f))] = v; };
            // Picks the sentence at (s*13 + c*7 + k) mod count, so texts vary by pupil, course and
            // slot; for example, s=1, c=2, k=3 gives index 30 when there are more than 30
            // sentences.
            auto sentence = [&](int k) { return sentences.at((s * 13 + c * 7 + k) % sentences.size()); };
            set("Description", QStringLiteral("سال تحصيلي 1403-1402"));
            set("OstanName", QStringLiteral("فارس"));
            set("RegionName", QStringLiteral("ناحیه یک شیراز"));
            set("SchoolCode", 94949494);
            set("SchoolName", QStringLiteral("دبستان شهید بهشتی"));
            set("schoolmodel", QStringLiteral("عادی"));
            set("placetype", QStringLiteral("شهری"));
            set("schooltype", QStringLiteral("دولتی"));
            set("Grade", QStringLiteral("ششم"));
            set("StudentCode", 4000000 + s);
            set("FirstName", QStringLiteral("محمدحسین"));
            set("LastName", QStringLiteral("کریمی %1").arg(s));
            set("NationalCode", qint64(2280000000LL + s));
            set("FatherName", QStringLiteral("غلامرضا"));
            set("sex", 1 + s % 2);
            set("status", 1 + s % 3);
            set("tstatus", QStringLiteral("در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد"));
            set("BirthDate", 13910101 + s);
            set("BirthPlace", QStringLiteral("شیراز"));
            set("studentphoto", face);
            set("CourseName", QStringLiteral("درس %1").arg(c + 1));
            set("sharh", goals.at(c % goals.size()));
            set("Tosifi1", sentence(0) + QLatin1Char(' ') + sentence(1));
            set("Tosifi2", sentence(2) + QLatin1Char(' ') + sentence(3));
            set("Tosifi3", sentence(4));
            set("tval1", levels.at((s + c) % 4));
            set("tval2", levels.at((s + c + 1) % 4));
            set("tval3", levels.at((s + c + 2) % 4));
            set("nval", (s + c) % 9 == 0 ? QStringLiteral("ناتمام") : QString());
            // The three levels rotate by (s+c) mod 4, each shifted one step from the last. nval is
            // set only where (s+c) is a multiple of 9, for example s=4 and c=5.
            d.rows.append(row);
        }
    }
    return d;
}

// The second dataset, named Dataset1, holds a single row: two names and a null third field.
report::ReportDataset managers()
{
    report::ReportDataset d;
    d.name = QStringLiteral("Dataset1");
    d.fields = QStringList{QStringLiteral("modirname"), QStringLiteral("mejraee"), QStringLiteral("moalem")};
    d.rows.append({QStringLiteral("علی رضایی"), QStringLiteral("مریم کاظمی"), QVariant()});
    return d;
}

// Processor time of this process: on a shared machine the wall time also
// counts other people's work.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Adds user and system time; the microsecond parts are divided by 1e6. For example, 1 s 500000
    // µs user and 250000 µs system give 1.75.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    // Current resident size from the VmRSS line, such as "VmRSS:   12345 kB", which gives 12345.
    // Returns 0 if the file can't be opened or the line is absent.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the peak over the whole process, in kilobytes on Linux. It includes the
    // datasets built before the clock, which is why child also prints the peak minus the resident
    // size read just before timing.
    return u.ru_maxrss;
}

// A text box's lines as a program that knows its texts would draw them:
// broken into lines once, before the clock starts.
struct FloorLine {
    // In device units, the same units as the painter's coordinates.
    QPointF at;  // baseline start
    QString text;
};
struct FloorText {
    QFont font;
    QVector<FloorLine> lines;
};

// For each prepared page, lays out every non-empty text object with right-to-left word wrap at its
// box width. Millimetres become device units at logical dpi / 25.4. Pictures, QR codes and empty
// texts get no entry, so the outer index matches page numbers but the inner one doesn't match item
// numbers.
QVector<QVector<FloorText>> wrapTexts(const report::PreparedReport& r, QPaintDevice* device)
{
    const double perMm = device->logicalDpiX() / 25.4;
    QVector<QVector<FloorText>> pages;
    for (const report::PreparedPage& page : r.pages) {
        QVector<FloorText> texts;
        for (const report::ReportObject& o : page.items) {
            if (o.kind != report::ReportObjectKind::Text || o.text.isEmpty())
                continue;
            const QRectF box(o.rect.x() * perMm, o.rect.y() * perMm, o.rect.width() * perMm, o.rect.height() * perMm);
            FloorText t;
            t.font = QFont(o.font.family);
            t.font.setPointSizeF(o.font.size);
            t.font.setBold(o.font.bold);
            QTextLayout layout(o.text, t.font, device);
            QTextOption opt(Qt::AlignRight | Qt::AlignAbsolute);
            opt.setWrapMode(QTextOption::WordWrap);
            opt.setTextDirection(Qt::RightToLeft);
            layout.setTextOption(opt);
            layout.beginLayout();
            double y = box.top();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(box.width());
                // Trimmed so the space at a wrap point isn't drawn. The line is then placed by its
                // natural width against the box's right edge, which right-aligns it by hand.
                const QString part = o.text.mid(line.textStart(), line.textLength()).trimmed();
                t.lines.push_back({QPointF(box.right() - line.naturalTextWidth(), y + line.ascent()), part});
                y += line.height();
                // The line that crosses the box bottom is still kept; only the lines after it are
                // dropped.
                if (y > box.bottom())
                    break;
            }
            layout.endLayout();
            texts.push_back(t);
        }
        pages.push_back(texts);
    }
    return pages;
}

// The same strings in the same boxes (already broken into lines), frames,
// photos and QR codes, straight into a PDF.
void floorPdf(const report::PreparedReport& r, QPdfWriter& w, const QVector<QVector<FloorText>>& texts)
{
    // Per page, frames, pictures and QR codes are drawn first and the pre-wrapped text last, so
    // text lies over them.
    QPainter p(&w);
    p.setLayoutDirection(Qt::RightToLeft);
    const double perMm = w.resolution() / 25.4;
    for (int i = 0; i < r.pages.size(); ++i) {
        // The painter opens on the first page, so a new page is started only before each later
        // one.
        if (i > 0)
            w.newPage();
        for (const report::ReportObject& o : r.pages.at(i).items) {
            const QRectF box(o.rect.x() * perMm, o.rect.y() * perMm, o.rect.width() * perMm, o.rect.height() * perMm);
            // A frame is drawn for every kind of object, before that object's content.
            if (o.frame.any()) {
                p.setPen(QPen(o.frame.color, o.frame.width));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
            }
            // The image bytes are decoded again for each object. The continue skips the QR test,
            // since an object has one kind.
            if (o.kind == report::ReportObjectKind::Picture && !o.imageData.isEmpty()) {
                p.drawImage(box, QImage::fromData(o.imageData));
                continue;
            }
            if (o.kind == report::ReportObjectKind::QrCode && !o.text.isEmpty()) {
                report::QrSymbol sym;
                if (report::encodeQr(o.text, o.qrLevel, &sym) && sym.size > 0) {
                    // The module size is the box's shorter side divided by the module count, so
                    // the symbol stays square and anchored at the box's top-left corner; for
                    // example, a 25-module symbol in a box 100 units on its shorter side gives m =
                    // 4.
                    const double m = std::min(box.width(), box.height()) / sym.size;
                    for (int y = 0; y < sym.size; ++y)
                        for (int x = 0; x < sym.size; ++x)
                            if (sym.isDark(x, y))
                                p.fillRect(QRectF(box.x() + x * m, box.y() + y * m, m, m), Qt::black);
                }
            }
        }
        // Text is drawn in black whatever pen the last frame set.
        p.setPen(Qt::black);
        for (const FloorText& t : texts.at(i)) {
            p.setFont(t.font);
            for (const FloorLine& line : t.lines)
                p.drawText(line.at, line.text);
        }
    }
}

// Saved states (q), clip paths (W) and stroked paths (S) a page holds in a
// PDF as QPdfWriter writes it: each page's contents one Flate stream.
struct PageOps {
    // pages counts only content streams that hold text; the other three are totals over those
    // pages.
    int pages = 0;
    qint64 saves = 0, clips = 0, strokes = 0;
};

// Reads the PDF as Latin-1 so character offsets equal byte offsets. Each Flate stream header whose
// Length is an indirect object is found, the length object after the stream gives the byte count,
// and the data is inflated. Operators are then counted token by token. An unreadable file gives
// all zeros.
PageOps pageOps(const QString& path)
{
    QFile f(path);
    PageOps ops;
    if (!f.open(QIODevice::ReadOnly))
        return ops;
    const QByteArray pdf = f.readAll();
    static const QRegularExpression stream(R"((\d+) 0 obj\n<<\n/Length (\d+) 0 R\n/Filter /FlateDecode\n>>\nstream\n)");
    const QString text = QString::fromLatin1(pdf);
    for (auto m = stream.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch s = m.next();
        const QString lengthObj = QStringLiteral("\n%1 0 obj\n").arg(s.captured(2));
        // The search starts after the stream header, because the length object is written after
        // the stream it measures.
        const int at = text.indexOf(lengthObj, s.capturedEnd());
        if (at < 0)
            continue;
        // The number is read from at most 20 characters after the object header, up to the first
        // line break.
        const int length = text.mid(at + lengthObj.size(), 20).section(QLatin1Char('\n'), 0, 0).toInt();
        QByteArray data(4, '\0');  // qUncompress's size field; it grows its buffer as needed
        data += pdf.mid(s.capturedEnd(), length);
        const QByteArray content = qUncompress(data);
        if (!content.contains("BT"))
            continue;  // a font or an image
        ++ops.pages;
        // simplified() turns line breaks into single spaces, so each operator is its own token.
        for (const QByteArray& op : content.simplified().split(' ')) {
            ops.saves += op == "q";
            ops.clips += op == "W" || op == "W*";
            ops.strokes += op == "S";
        }
    }
    return ops;
}

// One measurement, run in a process of its own. It prints seven space-separated values: wall
// seconds, layout seconds (always 0 for the floor), pages, peak KB, PDF bytes, CPU seconds and
// rise KB. Both datasets are built before timing in either mode.
int child(const QString& mode, const QString& form, int pupils, const QString& dir)
{
    const report::ReportDataset d = grade(pupils), d1 = managers();
    report::ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1403/05/09");
    const report::ReportTemplate& t = report::builtinTemplate(form);
    QTextStream out(stdout);
    const QString pdf = dir + QLatin1Char('/') + mode + form + QStringLiteral(".pdf");
    if (mode == QLatin1String("floor")) {
        // The whole report is prepared, and the texts are wrapped, before the clock starts, so the
        // floor times only drawing and writing.
        const report::PreparedReport r = report::prepareReport(t, d, d1, ctx);  // only to know the strings and boxes
        QPdfWriter w(pdf);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QVector<QVector<FloorText>> texts = wrapTexts(r, &w);
        // Read after preparing, so the rise counts only what drawing added.
        const long before = residentKb();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        floorPdf(r, w, texts);
        out << timer.nsecsElapsed() / 1e9 << ' ' << 0 << ' ' << r.pageCount() << ' ' << peakKb() << ' '
            << QFile(pdf).size() << ' ' << cpuSeconds() - cpuStart << ' ' << peakKb() - before << Qt::endl;
        return 0;
    }
    // As the command line prints a grade: each page drawn into the PDF as
    // soon as it is laid out, none kept.
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    // Nanoseconds spent inside the sink, summed over pages. Total wall time minus this is printed
    // as the engine's layout time.
    qint64 drawing = 0;
    int pages = 0;
    // writePdf hands a page sink to the callback. streamReport calls the inner lambda for each
    // page as soon as it is laid out, and returning the sink's result lets a failed page stop the
    // stream.
    const Result written = report::writePdf(
        pdf, t.name,
        [&](const report::PageSink& sink) {
            return report::streamReport(t, d, d1, ctx, [&](const report::PreparedPage& page) {
                QElapsedTimer draw;
                draw.start();
                const bool ok = sink(page);
                drawing += draw.nsecsElapsed();
                ++pages;
                return ok;
            });
        },
        QStringLiteral("stopped"));
    // The error text goes to stdout and the exit code is 1, which the parent reports along with
    // that output.
    if (!written) {
        out << written.text() << Qt::endl;
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    out << seconds << ' ' << seconds - drawing / 1e9 << ' ' << pages << ' ' << peakKb() << ' ' << QFile(pdf).size()
        << ' ' << cpuSeconds() - cpuStart << ' ' << peakKb() - before << Qt::endl;
    return 0;
}

}  // namespace

// Declared here because main, above the definition, calls it.
int runSize(int pupils, int rounds);

int main(int argc, char** argv)
{
    // Unless the caller chose a platform, the offscreen one is used so no display is needed; child
    // processes inherit this environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    appcore::installFontSubstitutes();
    const QStringList args = app.arguments();
    // Exactly four arguments mean a child run: mode, form, pupils, directory.
    if (args.size() == 5)
        return child(args.at(1), args.at(2), args.at(3).toInt(), args.at(4));

    QVector<int> sizes = {300, 3000};
    if (args.size() > 1)
        sizes = {args.at(1).toInt()};
    // There are never fewer than 5 rounds: "report_bench 300 3", or a non-numeric count, still
    // runs 5.
    const int rounds = args.size() > 2 ? std::max(5, args.at(2).toInt()) : 5;
    for (int pupils : sizes)
        if (runSize(pupils, rounds) != 0)
            return 1;
    return 0;
}

// For each form, runs a floor child then an engine child in every round, so changes in machine
// load fall on both. Each child overwrites the same PDF in the temporary folder, so the page
// operator counts come from the last round's files. The folder is removed on return.
int runSize(int pupils, int rounds)
{
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << Qt::endl
        << "grade of " << pupils << " pupils, 11 courses each; " << rounds
        << " interleaved pairs (floor, engine), median (range)" << Qt::endl;
    for (const QString& form : {QStringLiteral("Reportsh"), QStringLiteral("m1")}) {
        struct Figures {
            bench::Spread seconds, cpu, layout, peakMb, riseMb, pdfMb;
            int pages = 0;
        } fig[2];
        const QString modes[2] = {QStringLiteral("floor"), QStringLiteral("engine")};
        for (int round = 0; round < rounds; ++round) {
            for (int m = 0; m < 2; ++m) {
                QProcess p;
                p.start(QCoreApplication::applicationFilePath(), {modes[m], form, QString::number(pupils), dir.path()});
                // Waits with no time limit.
                p.waitForFinished(-1);
                // The last field keeps the trailing line break, hence the trimmed() before it is
                // read.
                const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
                if (p.exitCode() != 0 || f.size() < 7) {
                    out << form << ' ' << modes[m] << " failed: " << f.join(QLatin1Char(' ')) << Qt::endl;
                    return 1;
                }
                Figures& g = fig[m];
                g.seconds.add(f.at(0).toDouble());
                g.layout.add(f.at(1).toDouble());
                // The page count is overwritten each round; the last round's value is printed.
                g.pages = f.at(2).toInt();
                // Kilobytes are divided by 1024 and bytes by 1048576 to give megabytes.
                g.peakMb.add(f.at(3).toDouble() / 1024);
                g.pdfMb.add(f.at(4).toDouble() / 1048576);
                g.cpu.add(f.at(5).toDouble());
                g.riseMb.add(f.at(6).trimmed().toDouble() / 1024);
            }
        }
        for (int m = 0; m < 2; ++m) {
            const Figures& g = fig[m];
            out << form << ' ' << modes[m] << ": " << g.pages << " pages, " << g.seconds.text() << " s, cpu "
                << g.cpu.text() << " s";
            // Only the engine has a layout figure; the floor always reports 0.
            if (m == 1)
                out << " (layout " << g.layout.text() << " s)";
            out << ", peak " << g.peakMb.text(0) << " MB, rise " << g.riseMb.text(0) << " MB, PDF " << g.pdfMb.text(1)
                << " MB" << Qt::endl;
        }
        // Ratios put engine over floor, so a value above 1 means the engine took longer.
        out << form << " engine / floor: wall " << bench::ratios(fig[1].seconds, fig[0].seconds).text() << ", cpu "
            << bench::ratios(fig[1].cpu, fig[0].cpu).text() << Qt::endl;
        for (const QString& mode : modes) {
            const PageOps ops = pageOps(dir.filePath(mode + form + QStringLiteral(".pdf")));
            // At least 1, so a file with no text pages divides by 1 and prints zeros.
            const double n = std::max(1, ops.pages);
            out << form << ' ' << mode << ": " << QString::number(ops.saves / n, 'f', 1) << " saved states, "
                << QString::number(ops.clips / n, 'f', 1) << " clip paths, " << QString::number(ops.strokes / n, 'f', 1)
                << " stroked paths a page" << Qt::endl;
        }
    }
    out << "floor: the same strings, already broken into lines, frames, photos and QR codes drawn straight into a PDF"
        << Qt::endl;
    out << "layout: the engine's time outside drawing and writing pages; rise: peak memory above what the rows held "
           "before the run"
        << Qt::endl;
    return 0;
}
