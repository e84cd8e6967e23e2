/*
 * Renders and exports prepared reports, then checks the output files rather than the layout. It
 * covers page rasters and QR codes, PDF text and clipping, PNG page sets and their file names,
 * saved prepared reports, and what happens when a write fails. Several checks read the output with
 * host programs (zbarimg, pdftotext, pdfinfo) through runHostProgram, and one test mounts a small
 * tmpfs through sh. Each test works in its own QTemporaryDir. The PNG tests depend on page images
 * being written to a partial area and moved into place only once the whole set is done.
 */
#include "core/common/savefile.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/reportapi.h"
#include "hostprograms.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The date is given as a ready string here; the Form B PDF must contain it in Persian digits.
report::ReportContext context()
{
    report::ReportContext c;
    c.shamsiDate = "1403/05/09";
    return c;
}

// Takes a template instead of a name, so tests can edit a copy before preparing.
report::PreparedReport prepare(const report::ReportTemplate& t, const QVector<Pupil>& pupils)
{
    return report::prepareReport(t, makeDataset(pupils), makeDataset1("علی رضایی", "مریم کاظمی"), context());
}

}  // namespace

TEST(ReportRender, FormBQrCodeReadsAsTheTemplateAddress)
{
    QTemporaryDir dir;
    const struct {
        const char* address;
        double dpi;
    } cases[] = {
        {"https://www.medu.ir", 100},
        {"https://www.medu.ir", 300},
        {"https://Example.org/Karname?id=12&t=Q", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.dpi));
        report::ReportTemplate t = report::builtinTemplate("m1");
        // The address is replaced only when it differs from the template's own, so the first two
        // cases test the built-in text.
        if (QString(c.address) != "https://www.medu.ir")
            t.findObject("QrCode")->text = c.address;
        const report::PreparedReport r = prepare(t, {samplePupil(1, "علی", "کریمی")});
        const QString png = dir.filePath("page.png");
        // Renders page 0 to an image at the given dpi. At 100 dpi the code has few pixels per
        // module and must still decode.
        ASSERT_TRUE(report::renderPage(r, 0, c.dpi).save(png));
        // With --raw, zbarimg prints only the decoded payload, so it must equal the address
        // exactly, including case and query characters.
        EXPECT_EQ(runHostProgram("zbarimg", {"--quiet", "--raw", png}).trimmed(), QString(c.address));
    }
}

TEST(ReportRender, PdfHoldsNamesLevelsAndStatus)
{
    QTemporaryDir dir;
    Pupil a = samplePupil(1, "علی", "کریمی", 2);
    // A null second-term level must print as the incomplete-result text.
    a.courses[1].val2 = QVariant();
    a.photo = samplePhoto(60, 80);
    Pupil b = samplePupil(2, "مینا", "یزدانی", 2);
    b.status = 3;
    b.courses[0].tosifi1 = "در خواندن متن‌ها پیشرفت چشمگیری داشته است";
    const struct {
        const char* report;
        QStringList expected;
    } cases[] = {
        {"m1",
         {"علی", "کریمی", "مینا", "یزدانی", "خیلی خوب", "قابل قبول", "ناتمام",
          "در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد",
          "دانش آموز در این پایه نیاز به آموزش بیشتر دارد", "۱۴۰۳/۰۵/۰۹", "مریم کاظمی"}},
        {"Reportsh",
         {"کریمی", "یزدانی", "خیلی خوب", "توصیف عملکرد نوبت اول",
          "در خواندن متن‌ها پیشرفت چشمگیری داشته است",
          "نظر ولی دانش آموز و امضاء:", "علی رضایی"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const report::PreparedReport r = prepare(report::builtinTemplate(c.report), {a, b});
        const QString pdf = dir.filePath(QString(c.report) + ".pdf");
        // An empty result text means the export succeeded.
        ASSERT_EQ(report::exportPdf(r, pdf).text(), QString());
        // Both the extracted text and each expected phrase go through normalised, so differences
        // in how pdftotext spaces or shapes the Persian letters do not fail the check.
        const QString text = normalised(runHostProgram("pdftotext", {pdf, "-"}));
        ASSERT_FALSE(text.isEmpty());
        for (const QString& e : c.expected)
            EXPECT_TRUE(text.contains(normalised(e))) << e.toStdString();
        // Two pupils give two pages.
        EXPECT_EQ(runHostProgram("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\b")), true);
    }
}

TEST(ReportRender, PngPagesOnePerPageAtTheAskedResolution)
{
    QTemporaryDir dir;
    const report::PreparedReport r =
        prepare(report::builtinTemplate("Reportsh2"), {samplePupil(1, "علی", "کریمی"), samplePupil(2, "رضا", "کریمی")});
    QStringList files;
    // The out folder does not exist before the call, and the returned paths lie inside it. Names
    // get the prefix and a three-digit page number.
    ASSERT_EQ(report::exportPng(r, dir.filePath("out"), "Reportsh2", 100, &files).text(), QString());
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files.at(1).endsWith("out/Reportsh2-002.png"));
    const QImage page(files.at(0));
    // At 100 dpi an A4 page is 210 / 25.4 × 100 ≈ 826.8 → 827 px wide and 297 / 25.4 × 100 ≈
    // 1169.3 → 1169 px high.
    EXPECT_EQ(page.size(), QSize(827, 1169));
}

// Pages written as they come do not know their count: past 999 every name
// is widened so that the files still sort in page order.
TEST(ReportRender, StreamedPngNamesWidenPast999Pages)
{
    QTemporaryDir dir;
    // 10 dpi and a 3 × 3 mm page keep a thousand images small.
    report::PngPageWriter w(dir.path(), "r", 10);
    report::PreparedPage tiny;
    tiny.size = QSizeF(3, 3);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(w.add(tiny).text(), QString());
    // Before the thousandth page, names still use three digits; the 999th page is index 998.
    EXPECT_TRUE(w.files().at(998).endsWith("/r-999.png"));
    ASSERT_EQ(w.finish().text(), QString());
    QStringList names = QDir(dir.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 1000);
    // After finish, all thousand names use four digits, and files() reports the widened names too.
    EXPECT_EQ(names.first(), QString("r-0001.png"));
    EXPECT_EQ(names.last(), QString("r-1000.png"));
    EXPECT_TRUE(w.files().at(998).endsWith("/r-0999.png"));
}

// Page images go into place only once all are written: a stop or a failure
// part-way leaves the folder as it was, pages of an earlier export included.
TEST(ReportRender, PageImagesAppearOnlyWhenAllAreWritten)
{
    QTemporaryDir dir;
    const report::PreparedReport r =
        prepare(report::builtinTemplate("Reportsh2"), {samplePupil(1, "علی", "کریمی"), samplePupil(2, "رضا", "کریمی")});
    ASSERT_EQ(r.pages.size(), 2);
    const QDir d(dir.path());
    // Pages of an earlier export, and files of other names that stay.
    for (const char* name : {"p-001.png", "p-002.png", "p-003.png", "p-0004.png", "notes.txt", "p-01.png", "p-003.jpg",
                             "q-003.png", "p-x-003.png"}) {
        QFile f(d.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("old ") + name);
    }
    const auto listing = [&] {
        return d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    };
    const auto contents = [&](const char* name) {
        QFile f(d.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QStringList before = listing();

    // The progress callback returns false once one page is done, so the export stops. The folder
    // must look as it did, and the old first page must be kept.
    EXPECT_FALSE(report::exportPng(r, d.path(), "p", 20, nullptr, [](int done, int) { return done < 1; }).ok());
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(contents("p-001.png"), "old p-001.png");
    {
        // While pages are being added, only one extra entry exists: the partial area named after
        // the prefix. The old page stays in place.
        report::PngPageWriter w(d.path(), "p", 20);
        ASSERT_EQ(w.add(r.pages.at(0)).text(), QString());
        const QStringList during = listing();
        ASSERT_EQ(during.size(), before.size() + 1);
        EXPECT_EQ(QStringList(during).filter(QRegularExpression("^p\\.partial-")).size(), 1)
            << during.join(' ').toStdString();
        EXPECT_EQ(contents("p-001.png"), "old p-001.png");
    }  // never finished
    // Destroying the writer without finish removes the partial area.
    EXPECT_EQ(listing(), before);

    QStringList files;
    ASSERT_EQ(report::exportPng(r, d.path(), "p", 20, &files).text(), QString());
    EXPECT_EQ(files, (QStringList{d.filePath("p-001.png"), d.filePath("p-002.png")}));
    // The earlier third and fourth pages are gone: they would read as pages of this export.
    EXPECT_EQ(listing(), (QStringList{"notes.txt", "p-001.png", "p-002.png", "p-003.jpg", "p-01.png", "p-x-003.png",
                                      "q-003.png"}));
    for (const QString& f : files)
        EXPECT_FALSE(QImage(f).isNull()) << f.toStdString();
    // The jpg shares prefix and number, but only png files count as pages.
    EXPECT_EQ(contents("p-003.jpg"), "old p-003.jpg");
}

TEST(ReportRender, PhotoKeepsItsProportionsInsideItsFrame)
{
    // A wide red photo in the 19 x 22 mm box at x 6, y 7 of the page: centred,
    // with white above and below it.
    Pupil p = samplePupil(1, "علی", "کریمی", 1);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        wide.save(&buf, "PNG");
    }
    p.photo = png;
    const QImage page = report::renderPage(prepare(report::builtinTemplate("Reportsh"), {p}), 0, 254);  // 10 px per mm
    EXPECT_EQ(page.pixelColor(155, 180), QColor(Qt::red));  // centre of the box
    EXPECT_EQ(page.pixelColor(155, 130), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(155, 235), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(70, 180), QColor(Qt::red));  // as wide as the box
}

TEST(ReportRender, SavedPreparedReportOpensAndDrawsTheSame)
{
    QTemporaryDir dir;
    Pupil p = samplePupil(1, "علی", "کریمی", 2);
    p.photo = samplePhoto(60, 80);
    const report::PreparedReport r = prepare(report::builtinTemplate("m1"), {p});
    ASSERT_EQ(report::savePreparedReport(r, dir.filePath("r.srep")).text(), QString());
    report::PreparedReport back;
    ASSERT_EQ(report::loadPreparedReport(dir.filePath("r.srep"), &back).text(), QString());
    EXPECT_EQ(back.pageCount(), 1);
    EXPECT_EQ(back.outline.size(), 1);
    // The loaded report does not keep its source.
    EXPECT_FALSE(back.source);
    // The pages must render pixel for pixel the same as before saving.
    EXPECT_EQ(report::renderPage(back, 0, 100), report::renderPage(r, 0, 100));

    QFile junk(dir.filePath("junk.srep"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A template's JSON is not a prepared report, so loading it must fail. back must be left as
    // the earlier load set it.
    junk.write(report::builtinTemplate("m1").toJsonBytes());
    junk.close();
    EXPECT_FALSE(report::loadPreparedReport(junk.fileName(), &back).ok());
    EXPECT_EQ(back.pageCount(), 1);
}

TEST(ReportRender, ExportFailuresAreReported)
{
    QTemporaryDir dir;
    const report::PreparedReport r = prepare(report::builtinTemplate("m1"), {samplePupil(1, "علی", "کریمی")});
    const Result pdf = report::exportPdf(r, dir.filePath("no/such/folder/r.pdf"));
    EXPECT_FALSE(pdf.ok());
    // The error names the file it could not write.
    EXPECT_TRUE(pdf.text().contains("r.pdf"));
    QFile file(dir.filePath("taken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The output folder path is an existing file, so the PNG export cannot create its folder
    // there.
    const Result png = report::exportPng(r, file.fileName(), "p", 100);
    EXPECT_FALSE(png.ok());
    EXPECT_FALSE(png.message().isEmpty());
}

TEST(ReportRender, OutputsThatCannotBeWrittenLeaveTheOldFiles)
{
    // A small file system of its own, filled to the last byte, then made
    // read-only; where mounting is not allowed, a write that fails half-way.
    QTemporaryDir dir;
    const QString mnt = dir.filePath("disk");
    QDir().mkpath(mnt);
    // Runs a shell command with a 30 s limit. It succeeds only on a normal exit with code 0.
    auto sh = [](const QString& command) {
        QProcess p;
        p.start("sh", {"-c", command});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // Mounting usually needs privileges; when it fails, the test falls back to one injected
    // failure.
    const bool mounted = sh(QString("mount -t tmpfs -o size=512k tmpfs '%1' 2>/dev/null").arg(mnt));
    // The destructor unmounts on every way out of the test, including ASSERT returns and
    // GTEST_SKIP.
    struct Unmount {
        std::function<void()> f;
        ~Unmount() { f(); }
    } unmount{[&] {
        if (mounted)
            sh(QString("umount '%1'").arg(mnt));
    }};

    const report::PreparedReport r = prepare(report::builtinTemplate("m1"), {samplePupil(1, "علی", "کریمی")});
    const QDir d(mnt);
    const QStringList names{"r.pdf", "r.srep", "t.json", "p-001.png"};
    for (const QString& n : names) {
        QFile f(d.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old " + n.toUtf8());
    }
    using Writer = std::function<Result()>;
    const std::pair<const char*, Writer> writers[] = {
        {"pdf", [&] { return report::exportPdf(r, d.filePath("r.pdf")); }},
        {"prepared", [&] { return report::savePreparedReport(r, d.filePath("r.srep")); }},
        {"template", [&] { return report::saveTemplateFile(report::builtinTemplate("m1"), d.filePath("t.json")); }},
        {"png", [&] { return report::exportPng(r, mnt, "p", 100); }},
    };
    // Every old file must remain with its old contents. No leftover files other than filler are
    // allowed, and no temporary directories either. The negative lookahead skips the filler file.
    auto expectOldFiles = [&](const char* when) {
        EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("^(?!filler)")),
                  (QStringList{"p-001.png", "r.pdf", "r.srep", "t.json"}))
            << when;
        EXPECT_EQ(d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList()) << when;
        for (const QString& n : names) {
            QFile f(d.filePath(n));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "old " + n.toUtf8()) << when << " " << n.toStdString();
        }
    };
    if (!mounted) {
        // The writer callback writes part of a file and then reports failure. The error message
        // must carry the fixed untouched-file phrase, and r.pdf must keep its old bytes.
        const QString msg = savefile::write(d.filePath("r.pdf"), [](QIODevice* io, QString* detail) {
                                io->write("%PDF-1.4 half");
                                *detail = "stopped";
                                return false;
                            }).text();
        EXPECT_TRUE(msg.contains("دست نخورده")) << msg.toStdString();
        expectOldFiles("injected failure");
        GTEST_SKIP() << "no tmpfs mount here; only the injected failure was tried";
    }
    // cat stops with an error once the 512 KiB disk is full. The trailing true makes the command
    // succeed anyway.
    ASSERT_TRUE(sh(QString("cat /dev/zero > '%1/filler' 2>/dev/null; true").arg(mnt)));
    for (const auto& [name, write] : writers) {
        const QString error = write().text();
        EXPECT_FALSE(error.isEmpty()) << name;
        // Each of the four writers must report the disk-full phrase and leave the old files alone.
        EXPECT_TRUE(error.contains("دیسک پر است")) << name << ": " << error.toStdString();
    }
    expectOldFiles("full disk");
    // The filler is removed first, so the next failures come from the read-only mount and not from
    // a full disk.
    ASSERT_TRUE(sh(QString("rm '%1/filler' && mount -o remount,ro '%1'").arg(mnt)));
    for (const auto& [name, write] : writers) {
        const QString error = write().text();
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_TRUE(error.contains("اجازه نوشتن")) << name << ": " << error.toStdString();
    }
    expectOldFiles("read-only");
}

namespace {

// Operators of a PDF's page contents: the Flate streams that draw.
QList<QByteArray> pageOperators(const QString& path)
{
    // The file is read as Latin-1 so that each byte is one character, which keeps match offsets
    // valid as byte offsets into pdf.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    QList<QByteArray> ops;
    // Matches Flate streams whose Length is an indirect object. The second capture is that
    // object's number, which is looked up to get the byte count.
    static const QRegularExpression stream(R"((\d+) 0 obj\n<<\n/Length (\d+) 0 R\n/Filter /FlateDecode\n>>\nstream\n)");
    for (auto m = stream.globalMatch(QString::fromLatin1(pdf)); m.hasNext();) {
        const QRegularExpressionMatch s = m.next();
        const QRegularExpression lengthObj(QStringLiteral("\n%1 0 obj\n(\\d+)").arg(s.captured(2)));
        const int length = lengthObj.match(QString::fromLatin1(pdf)).captured(1).toInt();
        QByteArray data(4, '\0');  // qUncompress's size field; it grows the buffer as needed
        data += pdf.mid(s.capturedEnd(), length);
        const QByteArray content = qUncompress(data);
        // Only streams that contain text-object operators are page contents. They are split into
        // whitespace-separated tokens so operators can be counted.
        if (content.contains("BT"))
            ops += content.simplified().split(' ');
    }
    return ops;
}

}  // namespace

// Boxes whose letters stay inside them draw without a saved state or a clip;
// only a text cut by its box is clipped. Frames go out as one path a pen.
TEST(ReportRender, ClipsOnlyTextThatLeavesItsBox)
{
    report::ReportTemplate t;
    t.page.width = t.page.height = 100;
    report::ReportBand b;
    b.kind = report::ReportBandKind::ReportTitle;
    b.height = 60;
    // Six 7 mm boxes at an 8 mm pitch, each with a short label that fits.
    for (int i = 0; i < 6; ++i) {
        report::ReportObject o;
        o.name = QStringLiteral("label%1").arg(i);
        o.rect = QRectF(5, 5 + 8 * i, 40, 7);
        o.text = QStringLiteral("نام خانوادگی");
        o.frame.setAll(true);
        b.objects << o;
    }
    report::ReportObject cut;
    cut.rect = QRectF(50, 5, 20, 6);
    cut.font.size = 5;
    // A long text at 5 pt in a 20 × 6 mm box overflows it; this is the one object that has to be
    // clipped.
    cut.text = QString("اداره آموزش و پرورش ناحیه دو شهرستان ").repeated(8);
    cut.frame.setAll(true);
    cut.frame.color = QColor(204, 204, 204);
    b.objects << cut;
    t.bands << b;
    const report::PreparedReport r =
        report::prepareReport(t, report::ReportDataset(), report::ReportDataset(), context());
    ASSERT_EQ(r.pageCount(), 1);
    QTemporaryDir dir;
    ASSERT_EQ(report::exportPdf(r, dir.filePath("r.pdf")).text(), QString());
    const QList<QByteArray> ops = pageOperators(dir.filePath("r.pdf"));
    // Each of the seven texts opens at least one text object.
    ASSERT_GT(ops.count("BT"), 6);
    // Exactly one clip operator, of either fill rule, proves that only the cut text was clipped.
    EXPECT_EQ(ops.count("W") + ops.count("W*"), 1);
    // One stroke per frame colour: the six default black frames share one, and the grey frame gets
    // the other.
    EXPECT_EQ(ops.count("S"), 2);  // black and grey frames
}
