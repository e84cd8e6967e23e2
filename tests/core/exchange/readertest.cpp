// The workbook reader under hostile and awkward files: long texts, sheets
// declaring more than they hold, and a reader process that dies or hangs.
#include "core/exchange/xlsxfixture.h"
#include "core/workbook/workbookreader.h"
#include "hostprograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#ifdef Q_OS_LINUX
#include <csignal>
#endif

using namespace workbook;

namespace {

const QString kTooBig = QStringLiteral("این پرونده خراب است یا برای خواندن بیش از اندازه بزرگ است");

// Persian text of n characters that shows where a piece went missing.
QString longText(int n)
{
    const QString letters = QStringLiteral("ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی۰۱۲۳۴۵۶۷۸۹");
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s += letters.at((i * 7 + i / letters.size()) % letters.size());
    return s;
}

// An .xls written by xlwt: {"sheets": [[name, [[r, c, v], ...]], ...]}.
QString xlwtBook(const QTemporaryDir& dir, const QString& name, const QJsonArray& sheets)
{
    const QString layout = dir.filePath(name + ".json"), path = dir.filePath(name);
    QFile f(layout);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"sheets", sheets}}).toJson());
    f.close();
    QString err;
    runPython("import sys, json, xlwt\n"
              "layout = json.loads(open(sys.argv[2], encoding='utf-8').read())\n"
              "wb = xlwt.Workbook(encoding='utf-8')\n"
              "for name, cells in layout['sheets']:\n"
              "    ws = wb.add_sheet(name)\n"
              "    for r, c, v in cells: ws.write(r, c, v)\n"
              "wb.save(sys.argv[1])\n",
              {path, layout}, &err);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    return path;
}

}  // namespace

TEST(WorkbookReader, LongTextsReadWholeUpToExcelsLimit)
{
    // Texts past one record's 8,224 bytes go on in CONTINUE records; 8,000,
    // 8,300 and 10,000 characters once made the whole workbook unreadable.
    const int lengths[] = {8000, 8200, 8300, 10000, 32767};
    QTemporaryDir dir;
    QJsonArray cells{QJsonArray{0, 0, "کد"}, QJsonArray{0, 1, "متن"}};
    XlsxFixture xlsx;
    xlsx.sheets = {{"S", {{"A1", "inlineStr", "کد"}, {"B1", "inlineStr", "متن"}}}};
    int row = 1;
    for (int n : lengths) {
        cells.append(QJsonArray{row, 0, n});
        cells.append(QJsonArray{row, 1, longText(n)});
        xlsx.sheets[0].second.push_back({QString("A%1").arg(row + 1), "", QString::number(n)});
        xlsx.sheets[0].second.push_back({QString("B%1").arg(row + 1), row % 2 ? "s" : "inlineStr",
                                         row % 2 ? QString::number(xlsx.sharedStrings.size()) : longText(n)});
        if (row % 2)
            xlsx.sharedStrings << longText(n);
        ++row;
    }
    // Longer than Excel allows: cut while reading (xlwt refuses to write it).
    xlsx.sheets[0].second.push_back({"A7", "", "40000"});
    xlsx.sheets[0].second.push_back({"B7", "inlineStr", longText(40000)});
    ASSERT_TRUE(xlsx.write(dir.filePath("long.xlsx")));

    for (const QString& path :
         {xlwtBook(dir, "long.xls", QJsonArray{QJsonArray{"S", cells}}), dir.filePath("long.xlsx")}) {
        workbook::SheetData d;
        ASSERT_EQ(workbook::readFirstSheet(path, 2, 40000, &d).text(), QString()) << path.toStdString();
        ASSERT_GE(d.rows.size(), std::size(lengths)) << path.toStdString();
        for (const workbook::SheetRow& r : d.rows) {
            const int n = r.cells.at(0).toInt();
            EXPECT_EQ(r.cells.at(1), longText(std::min(n, 32767))) << path.toStdString() << " " << n;
        }
    }
}

TEST(WorkbookReader, FilesDeclaringMoreThanTheyHoldStayBounded)
{
    QTemporaryDir dir;
    // Sixteen sheets, each with one cell in the last row and column BIFF8 has.
    QJsonArray sheets;
    for (int i = 0; i < 16; ++i) {
        QJsonArray cells{QJsonArray{65535, 255, "دور"}};
        if (i == 0)
            cells.append(QJsonArray{0, 0, "کد"});
        sheets.append(QJsonArray{QString("S%1").arg(i), cells});
    }
    const QString corners = xlwtBook(dir, "corners.xls", sheets);

    // One text of a million characters, shared and inline, with entities.
    const QString huge = QString(1000000, QChar(u'ب')) + "&<>";
    XlsxFixture big;
    big.sharedStrings = {huge};
    big.sheets = {{"S", {{"A1", "s", "0"}, {"B1", "inlineStr", huge}}}};
    ASSERT_TRUE(big.write(dir.filePath("huge.xlsx")));

    // The same row over and over, and a row with more cells than Excel has.
    const QString head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    XlsxFixture repeated;
    repeated.sheets = {{"S", {}}};
    repeated.rawFirstSheet =
        head + QString("<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>").repeated(50000) + "</sheetData></worksheet>";
    ASSERT_TRUE(repeated.write(dir.filePath("repeated.xlsx")));
    XlsxFixture wide = repeated;
    wide.rawFirstSheet =
        head + "<row r=\"2\">" + QString("<c><v>1</v></c>").repeated(20000) + "</row></sheetData></worksheet>";
    ASSERT_TRUE(wide.write(dir.filePath("wide.xlsx")));

    workbook::SheetData d;
    ASSERT_EQ(workbook::readFirstSheet(corners, 2, 40000, &d).text(), QString());
    EXPECT_EQ(d.headings, (QStringList{"کد", QString()}));
    EXPECT_TRUE(d.rows.empty());

    ASSERT_EQ(workbook::readFirstSheet(dir.filePath("huge.xlsx"), 2, 40000, &d).text(), QString());
    EXPECT_EQ(d.headings, (QStringList{huge.left(32767), huge.left(32767)}));

    // A row given again is refused at its second copy, not read 50000 times.
    QString msg = workbook::readFirstSheet(dir.filePath("repeated.xlsx"), 2, 40000, &d).text();
    EXPECT_TRUE(msg.contains(QStringLiteral("سطر 2 در برگه «S» پس از سطر 2"))) << msg.toStdString();
    EXPECT_TRUE(d.rows.empty());

    msg = workbook::readFirstSheet(dir.filePath("wide.xlsx"), 2, 40000, &d).text();
    EXPECT_TRUE(msg.contains(kTooBig)) << msg.toStdString();
}

TEST(WorkbookReader, AReaderThatDiesOrHangsLeavesOnlyAMessage)
{
    QTemporaryDir dir;
    XlsxFixture x;
    x.sheets = {{"S", {{"A1", "inlineStr", "کد"}, {"A2", "", "5"}}}};
    const QString book = dir.filePath("کارپوشه.xlsx");
    ASSERT_TRUE(x.write(book));

    // One stand-in program, copied under the name of what it does.
    const QString suffix = QFileInfo(QStringLiteral(FAKE_READER)).suffix();
    for (const char* name : {"crash", "hang", "flood", "garbage", "failure", "cut"}) {
        const QString program = dir.filePath(QString::fromLatin1(name) + (suffix.isEmpty() ? "" : "." + suffix));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_READER), program)) << name;
        workbook::SheetData d;
        const QString msg = workbook::readFirstSheetWith(program, 1500, book, 2, 40000, &d).text();
        EXPECT_TRUE(msg.contains(kTooBig) && msg.contains(QDir::toNativeSeparators(book)))
            << name << ": " << msg.toStdString();
        EXPECT_TRUE(d.rows.empty() && d.headings.isEmpty()) << name;
    }

    // A reader program that cannot be started: a Persian error, nothing read here.
    {
        SheetData d;
        const Result r = readFirstSheetWith(dir.filePath("no-such-reader"), 1500, book, 2, 40000, &d);
        EXPECT_TRUE(r.text().contains(QStringLiteral("برنامه خواندن کارپوشه")) && r.text().contains("اجرا نشد"))
            << r.text().toStdString();
        EXPECT_TRUE(d.rows.empty() && d.headings.isEmpty());
    }

    // The real reader program gives what reading here gives; with no program
    // the file is read here.
    ASSERT_FALSE(workbook::readerProgram().isEmpty());
    for (const QString& program : {workbook::readerProgram(), QString()}) {
        workbook::SheetData d;
        ASSERT_EQ(workbook::readFirstSheetWith(program, 60000, book, 2, 40000, &d).text(), QString());
        EXPECT_EQ(d.headings, (QStringList{"کد", QString()}));
        ASSERT_EQ(d.rows.size(), 1u);
        EXPECT_EQ(d.rows[0].cells, (QStringList{"5", QString()}));
    }
}

#ifdef Q_OS_LINUX
namespace {

// The processes whose parent is `parent`, from /proc.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces and brackets.
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent)
            found << entry.toLongLong();
    }
    return found;
}

// Running, not gone or a zombie waiting to be collected.
bool running(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

}  // namespace

TEST(WorkbookReader, TheReaderEndsWhenTheProgramThatStartedItIsKilled)
{
    QTemporaryDir dir;
    XlsxFixture x;
    x.sheets = {{"S", {{"A1", "", "5"}}}};
    const QString book = dir.filePath("book.xlsx");
    ASSERT_TRUE(x.write(book));
    const QString hang = dir.filePath("hang");  // a reader that runs for 30 s
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_READER), hang));

    QProcess parent;
    parent.start(QStringLiteral(READER_PARENT), {hang, book});
    ASSERT_TRUE(parent.waitForStarted());
    QList<qint64> readers;
    for (int i = 0; i < 100 && readers.isEmpty(); ++i) {
        QThread::msleep(50);
        readers = childrenOf(parent.processId());
    }
    ASSERT_EQ(readers.size(), 1);
    ::kill(pid_t(parent.processId()), SIGKILL);
    ASSERT_TRUE(parent.waitForFinished());
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = !running(readers[0]);
        if (!ended)
            QThread::msleep(50);
    }
    EXPECT_TRUE(ended) << "reader " << readers[0] << " still runs after its parent was killed";
}
#endif
