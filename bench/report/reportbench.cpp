// report_bench [PUPILS]: one grade of PUPILS pupils x 11 courses printed as
// the descriptive form (Reportsh) and as Form B (m1) to PDF; without an
// argument 300, 3,000 and 6,667 pupils (the largest grade of a school of
// 39,999). Each measurement runs in a process of its own so that its peak
// memory is its own.
//
// The engine streams, as the command line does: each page is drawn into the
// PDF as soon as it is laid out.
//
// Floor: a bare QPdfWriter program drawing the same texts in their boxes,
// the same frames, photo and QR code a page, with no layout step.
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
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

namespace {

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
ReportDataset grade(int pupils)
{
    const QStringList goals = seedColumn(QStringLiteral(":/seed/goals-g6.tsv"), 2);
    const QStringList sentences = seedColumn(QStringLiteral(":/seed/sentences-g6.tsv"), 4);
    const QStringList levels = {QStringLiteral("خیلی خوب"), QStringLiteral("خوب"), QStringLiteral("قابل قبول"),
                                QStringLiteral("نیاز به تلاش بیشتر")};
    ReportDataset d;
    d.name = QStringLiteral("Dataset");
    for (const db::Column& c : db::findTable(QStringLiteral("outq"))->columns)
        d.fields << c.name;
    for (int s = 0; s < pupils; ++s) {
        const QByteArray face = photo(s);
        for (int c = 0; c < 11; ++c) {
            QVector<QVariant> row(d.fields.size());
            auto set = [&](const char* f, const QVariant& v) { row[d.fieldIndex(QLatin1String(f))] = v; };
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
            d.rows.append(row);
        }
    }
    return d;
}

ReportDataset managers()
{
    ReportDataset d;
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
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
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
    return u.ru_maxrss;
}

// The same strings in the same boxes, frames, photos and QR codes,
// straight into a PDF.
void floorPdf(const PreparedReport& r, const QString& path)
{
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    const double perMm = w.resolution() / 25.4;
    for (int i = 0; i < r.pages.size(); ++i) {
        if (i > 0)
            w.newPage();
        for (const ReportObject& o : r.pages.at(i).items) {
            const QRectF box(o.rect.x() * perMm, o.rect.y() * perMm, o.rect.width() * perMm, o.rect.height() * perMm);
            if (o.frame.any()) {
                p.setPen(QPen(o.frame.color, o.frame.width));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
            }
            if (o.kind == ReportObjectKind::Picture && !o.imageData.isEmpty()) {
                p.drawImage(box, QImage::fromData(o.imageData));
                continue;
            }
            if (o.kind == ReportObjectKind::QrCode && !o.text.isEmpty()) {
                report::QrSymbol sym;
                if (report::encodeQr(o.text, o.qrLevel, &sym) && sym.size > 0) {
                    const double m = std::min(box.width(), box.height()) / sym.size;
                    for (int y = 0; y < sym.size; ++y)
                        for (int x = 0; x < sym.size; ++x)
                            if (sym.isDark(x, y))
                                p.fillRect(QRectF(box.x() + x * m, box.y() + y * m, m, m), Qt::black);
                }
                continue;
            }
            if (o.kind != ReportObjectKind::Text || o.text.isEmpty())
                continue;
            QFont f(o.font.family);
            f.setPointSizeF(o.font.size);
            f.setBold(o.font.bold);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignRight | Qt::AlignAbsolute | Qt::TextWordWrap, o.text);
        }
    }
}

int child(const QString& mode, const QString& form, int pupils, const QString& dir)
{
    const ReportDataset d = grade(pupils), d1 = managers();
    ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1403/05/09");
    const ReportTemplate& t = builtinTemplate(form);
    QTextStream out(stdout);
    const QString pdf = dir + QLatin1Char('/') + mode + form + QStringLiteral(".pdf");
    if (mode == QLatin1String("floor")) {
        const PreparedReport r = prepareReport(t, d, d1, ctx);  // only to know the strings and boxes
        const long before = residentKb();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        floorPdf(r, pdf);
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
    qint64 drawing = 0;
    int pages = 0;
    const Result written = writePdf(
        pdf, t.name,
        [&](const PageSink& sink) {
            return streamReport(t, d, d1, ctx, [&](const PreparedPage& page) {
                QElapsedTimer draw;
                draw.start();
                const bool ok = sink(page);
                drawing += draw.nsecsElapsed();
                ++pages;
                return ok;
            });
        },
        QStringLiteral("stopped"));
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

int runSize(int pupils);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutes();
    const QStringList args = app.arguments();
    if (args.size() == 5)
        return child(args.at(1), args.at(2), args.at(3).toInt(), args.at(4));

    QVector<int> sizes = {300, 3000, 6667};
    if (args.size() > 1)
        sizes = {args.at(1).toInt()};
    for (int pupils : sizes)
        if (runSize(pupils) != 0)
            return 1;
    return 0;
}

int runSize(int pupils)
{
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << Qt::endl << "grade of " << pupils << " pupils, 11 courses each" << Qt::endl;
    out << qSetFieldWidth(12) << "form"
        << "run"
        << "seconds"
        << "layout s"
        << "pages"
        << "pages/s"
        << "cpu s"
        << "pages/cpu-s"
        << "peak MB"
        << "rise MB"
        << "PDF MB"
        << "ratio"
        << "cpu ratio" << qSetFieldWidth(0) << Qt::endl;
    for (const QString& form : {QStringLiteral("Reportsh"), QStringLiteral("m1")}) {
        double floorSeconds = 0, floorCpu = 0;
        for (const QString& mode : {QStringLiteral("floor"), QStringLiteral("engine")}) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {mode, form, QString::number(pupils), dir.path()});
            p.waitForFinished(-1);
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
            if (p.exitCode() != 0 || f.size() < 7) {
                out << form << ' ' << mode << " failed: " << f.join(QLatin1Char(' ')) << Qt::endl;
                return 1;
            }
            const double seconds = f.at(0).toDouble();
            const double cpu = f.at(5).toDouble();
            if (mode == QLatin1String("floor")) {
                floorSeconds = seconds;
                floorCpu = cpu;
            }
            out << qSetFieldWidth(12) << form << mode << QString::number(seconds, 'f', 2)
                << QString::number(f.at(1).toDouble(), 'f', 2) << f.at(2)
                << QString::number(f.at(2).toDouble() / seconds, 'f', 1) << QString::number(cpu, 'f', 2)
                << QString::number(f.at(2).toDouble() / cpu, 'f', 1)
                << QString::number(f.at(3).toDouble() / 1024, 'f', 0)
                << QString::number(f.at(6).trimmed().toDouble() / 1024, 'f', 0)
                << QString::number(f.at(4).toDouble() / 1048576, 'f', 1)
                << QString::number(seconds / floorSeconds, 'f', 2) << QString::number(cpu / floorCpu, 'f', 2)
                << qSetFieldWidth(0) << Qt::endl;
        }
    }
    out << "ratio: wall time against the floor of the same form; cpu ratio: processor time against the floor's"
        << Qt::endl;
    out << "layout s: the engine's time outside drawing and writing pages; rise MB: peak memory above what the"
           " rows held before the run"
        << Qt::endl;
    return 0;
}
