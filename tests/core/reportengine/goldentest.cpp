// Golden pages: the three forms printed over a fixed fixture, each page
// compared with the expected picture kept in tests/core/reportengine/golden.
// After an intended change of the printed pages, write them again with
//     scripts/update-golden-pages
// and look at the new pictures before committing them.
#include "core/reportengine/fitpage.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/reportapi.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const double kDpi = 96;
const QString kGoldenDir = QStringLiteral(SARVINAK_SOURCE_DIR "/tests/core/reportengine/golden");

bool updating() { return qEnvironmentVariableIsSet("SARVINAK_UPDATE_GOLDEN"); }

// Two grades of the fixture: grade 2 with two pupils of three courses, grade 5
// with one pupil of six courses, a photo and every level.
report::ReportDataset gradeRows(int grade)
{
    QVector<Pupil> pupils;
    if (grade == 2) {
        pupils << samplePupil(2001, "زهرا", "احمدی", 3) << samplePupil(2002, "علی", "کریمی", 3);
        pupils[1].sex = 0;
    } else {
        Pupil p = samplePupil(5001, "محمدرضا", "عبدالرحیم‌زاده", 6);
        p.photo = samplePhoto(120, 160);
        for (int i = 0; i < p.courses.size(); ++i) {
            p.courses[i].val1 = 1 + i % 4;
            p.courses[i].val2 = 1 + (i + 1) % 4;
            p.courses[i].val3 = 1 + (i + 2) % 4;
        }
        pupils << p;
    }
    report::ReportDataset d = makeDataset(pupils);
    const int gradeId = d.fieldIndex(QStringLiteral("GradeId")), gradeName = d.fieldIndex(QStringLiteral("Grade"));
    for (QVector<QVariant>& row : d.rows) {
        row[gradeId] = grade;
        row[gradeName] = grade == 2 ? QStringLiteral("دوم") : QStringLiteral("پنجم");
    }
    return d;
}

report::PreparedReport printed(const QString& form, int grade)
{
    report::ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1403/02/15");
    return report::prepareReportFitted(report::builtinTemplate(form), gradeRows(grade),
                                       makeDataset1("علی رضایی", "مریم کاظمی", "سارا محمدی"), ctx);
}

QImage gray(const QImage& page) { return page.convertToFormat(QImage::Format_Grayscale8); }

// Differences a person would see: a pixel whose grey level is further than
// kInk from every pixel within one pixel of its place in the other picture.
// Antialiasing that moves an edge by a fraction of a pixel passes; a box
// moved by half a millimetre, or a frame line that is gone, does not (the
// forms' frame lines are light grey: one gone changes pixels by 26 to 42).
const int kInk = 16;
const int kAllowed = 6;  // stray pixels tolerated per page

int farFrom(const QImage& a, const QImage& b, QImage* marks)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* line = a.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= b.height())
                    continue;
                const uchar* other = b.constScanLine(yy);
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx;
                    near = xx >= 0 && xx < b.width() && qAbs(int(line[x]) - int(other[xx])) <= kInk;
                }
            }
            if (!near) {
                ++count;
                if (marks)
                    marks->setPixel(x, y, qRgb(230, 0, 0));
            }
        }
    }
    return count;
}

// Empty when `actual` matches the picture at `expectedPath`; else what is
// wrong, and (unless `diffPath` is empty) the picture with the differences
// in red written to `diffPath`.
QString compare(const QImage& actualPage, const QString& expectedPath, const QString& diffPath)
{
    const QImage expected = gray(QImage(expectedPath));
    if (expected.isNull())
        return QStringLiteral("no expected page %1 (scripts/update-golden-pages writes it)").arg(expectedPath);
    const QImage actual = gray(actualPage);
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    // The actual page faded, the differences of either side in red.
    QImage marks = actual.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&marks);
        p.fillRect(marks.rect(), QColor(255, 255, 255, 170));
    }
    const int bad = farFrom(actual, expected, &marks) + farFrom(expected, actual, &marks);
    if (bad <= kAllowed)
        return QString();
    if (diffPath.isEmpty())
        return QStringLiteral("%1 pixels differ").arg(bad);
    QDir().mkpath(QFileInfo(diffPath).path());
    marks.save(diffPath);
    actualPage.save(QString(diffPath).replace(QStringLiteral("-diff.png"), QStringLiteral("-actual.png")));
    return QStringLiteral("%1 pixels differ; see %2").arg(bad).arg(diffPath);
}

QString diffPathFor(const QString& name)
{
    return QDir::current().filePath(QStringLiteral("golden-diff/%1-diff.png").arg(name));
}

}  // namespace

TEST(GoldenPages, FormsOfTwoGradesMatchTheExpectedPages)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "golden pages are compared on Linux only: Windows draws the letters with its own rasteriser";
#endif
    for (const char* form : {"Reportsh", "Reportsh2", "m1"}) {
        for (int grade : {2, 5}) {
            const report::PreparedReport r = printed(QString::fromLatin1(form), grade);
            ASSERT_FALSE(r.pages.isEmpty()) << form;
            for (int page = 0; page < r.pages.size(); ++page) {
                const QString name =
                    QStringLiteral("%1-g%2-p%3").arg(QString::fromLatin1(form)).arg(grade).arg(page + 1);
                const QString expected = kGoldenDir + QLatin1Char('/') + name + QStringLiteral(".png");
                const QImage image = report::renderPage(r, page, kDpi);
                if (updating()) {
                    ASSERT_TRUE(gray(image).save(expected)) << expected.toStdString();
                    continue;
                }
                const QString problem = compare(image, expected, diffPathFor(name));
                EXPECT_TRUE(problem.isEmpty()) << name.toStdString() << ": " << problem.toStdString();
            }
            // A page more or less than expected.
            const QString next = QStringLiteral("%1/%2-g%3-p%4.png")
                                     .arg(kGoldenDir, QString::fromLatin1(form))
                                     .arg(grade)
                                     .arg(r.pages.size() + 1);
            if (updating())
                QFile::remove(next);
            EXPECT_FALSE(QFileInfo::exists(next)) << next.toStdString() << " is expected but was not printed";
        }
    }
}

// The comparison itself: a box moved by a millimetre and a frame line left
// out are caught; the page as printed passes.
TEST(GoldenPages, MovedBoxAndMissingFrameLineAreCaught)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "golden pages are compared on Linux only: Windows draws the letters with its own rasteriser";
#endif
    if (updating())
        GTEST_SKIP() << "expected pages being written";
    const QString expected = kGoldenDir + QStringLiteral("/m1-g5-p1.png");
    const report::PreparedReport r = printed(QStringLiteral("m1"), 5);
    ASSERT_EQ(compare(report::renderPage(r, 0, kDpi), expected, diffPathFor(QStringLiteral("selftest-same"))),
              QString());

    int framed = -1;
    for (int i = 0; i < r.pages[0].items.size() && framed < 0; ++i) {
        const report::ReportObject& o = r.pages[0].items[i];
        if (o.kind == report::ReportObjectKind::Text && o.frame.top && o.frame.bottom && o.rect.width() > 20)
            framed = i;
    }
    ASSERT_GE(framed, 0);

    report::PreparedReport moved = r;
    moved.pages[0].items[framed].rect.translate(1, 0);
    // The differences made on purpose leave no pictures among those of real failures.
    EXPECT_NE(compare(report::renderPage(moved, 0, kDpi), expected, QString()), QString());

    // A frame line (light grey, the forms' only kind) along a box's top, where no other box draws one.
    const QImage asPrinted = gray(report::renderPage(r, 0, kDpi));
    bool caught = false;
    for (int i = 0; i < r.pages[0].items.size() && !caught; ++i) {
        if (!r.pages[0].items[i].frame.top || r.pages[0].items[i].rect.width() < 15)
            continue;
        report::PreparedReport lineless = r;
        lineless.pages[0].items[i].frame.top = false;
        const QImage page = report::renderPage(lineless, 0, kDpi);
        if (gray(page) == asPrinted)
            continue;  // a neighbour draws the same line
        caught = !compare(page, expected, QString()).isEmpty();
        EXPECT_TRUE(caught) << r.pages[0].items[i].name.toStdString();
    }
    EXPECT_TRUE(caught);
}
