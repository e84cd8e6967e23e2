// The .xls writer checked against an independent reader (xlrd), and the
// workbook reader fed by an independent writer (xlwt) and hand-made .xlsx.
#include "core/exchange/xlswriter.h"
#include "core/exchange/xlsxfixture.h"
#include "core/workbook/workbookreader.h"
#include "hostprograms.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

// Dumps what xlrd sees: sheets, cells (type, value) of the first rows, the
// heading fonts, number formats, direction, column widths, and the footer
// found by walking the records of the compound file's Workbook stream.
const char* kXlrdDump = R"PY(
import sys, json, struct, xlrd
from xlrd import compdoc
path, maxrows = sys.argv[1], int(sys.argv[2])
bk = xlrd.open_workbook(path, formatting_info=True)
sh = bk.sheet_by_index(0)
out = {"sheets": bk.sheet_names(), "nrows": sh.nrows, "ncols": sh.ncols,
       "rtl": sh.columns_from_right_to_left, "cells": [], "bold": [], "formats": [], "widths": []}
for r in range(min(sh.nrows, maxrows)):
    out["cells"].append([[sh.cell_type(r, c), sh.cell_value(r, c)] for c in range(sh.ncols)])
    out["formats"].append([bk.format_map[bk.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
                           for c in range(sh.ncols)])
out["bold"] = [bool(bk.font_list[bk.xf_list[sh.cell_xf_index(0, c)].font_index].bold) for c in range(sh.ncols)]
out["widths"] = [sh.colinfo_map[c].width if c in sh.colinfo_map else 0 for c in range(sh.ncols)]
data = open(path, "rb").read()
wb = compdoc.CompDoc(data).get_named_stream("Workbook")
footer, pos = None, 0
while pos + 4 <= len(wb):
    rc, ln = struct.unpack("<HH", wb[pos:pos + 4])
    if rc == 0x15 and ln:
        n, hi = struct.unpack("<HB", wb[pos + 4:pos + 7])
        raw = wb[pos + 7:pos + 7 + n * (2 if hi & 1 else 1)]
        footer = raw.decode("utf-16-le" if hi & 1 else "latin-1")
    pos += 4 + ln
out["footer"] = footer
print(json.dumps(out))
)PY";

// Runs kXlrdDump on the file with the path as sys.argv[1] and the row cap as sys.argv[2]. If
// Python fails or prints something that is not a JSON object, it records a non-fatal failure with
// the error text and returns an empty object, so later lookups read as missing values. The default
// of 50 rows covers every sheet these tests dump.
QJsonObject xlrdDump(const QString& path, int maxRows = 50)
{
    QString err;
    const QJsonDocument d = pythonJson(QString::fromLatin1(kXlrdDump), {path, QString::number(maxRows)}, &err);
    EXPECT_TRUE(d.isObject()) << err.toStdString();
    return d.object();
}

// Writes an .xls with xlwt from a JSON list of rows ([row, col, value] cells)
// and sheet names: {"sheets": [[name, [[r, c, v], ...]], ...]}.
const char* kXlwtWrite = R"PY(
import sys, json, xlwt
layout = json.loads(open(sys.argv[2], encoding="utf-8").read())
wb = xlwt.Workbook(encoding="utf-8")
for name, cells in layout["sheets"]:
    ws = wb.add_sheet(name)
    for r, c, v in cells:
        ws.write(r, c, v)
wb.save(sys.argv[1])
)PY";

// Writes the layout as name + ".json" beside the target, then runs kXlwtWrite with the target as
// sys.argv[1] and the layout as sys.argv[2]. A Python error is only an EXPECT failure, so the path
// is returned even when no workbook was written, and the reader's own failure then shows up in the
// caller.
QString xlwtWrite(const QString& dir, const QString& name, const QJsonArray& sheets)
{
    const QString layout = dir + QStringLiteral("/") + name + QStringLiteral(".json");
    QFile f(layout);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"sheets", sheets}}).toJson());
    f.close();
    const QString path = dir + QStringLiteral("/") + name;
    QString err;
    runPython(QString::fromLatin1(kXlwtWrite), {path, layout}, &err);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    return path;
}

// Builds one zero-based [row, column, value] triple in the order kXlwtWrite unpacks; row 0 becomes
// sheet row 1 for the reader.
QJsonArray cell(int r, int c, const QJsonValue& v) { return QJsonArray{r, c, v}; }

// Two words joined by U+200C. The tests check that this invisible joiner survives writing, reading
// and trimming of surrounding spaces.
const QString kZwnj = QStringLiteral("علی\u200Cرضا");

}  // namespace

// Writes one sheet with saveXls and reads it back through xlrd. Cell types, values, number
// formats, boldness of headings, column widths, right-to-left layout and the page footer are all
// checked.
TEST(XlsWriter, IndependentReaderSeesHeadingsTextsNumbersAndLayout)
{
    QTemporaryDir dir;
    XlsSheet sheet;
    sheet.headings = {QStringLiteral("کد_دانش آموز"), QStringLiteral("نام دانش آموز"), QStringLiteral("نمره"),
                      QStringLiteral("وضعیتـقبولیـخرداد۱ـشهریورـ۲ـمردودـ۳")};
    // 1234567890123 does not fit in 32 bits, so it must come back as the exact number
    // 1234567890123.0. The empty QVariant must become a truly empty cell (xlrd type 0), not an
    // empty text.
    sheet.rows.push_back({qlonglong(1234567890123LL), kZwnj, QVariant(), 1});
    // The empty QVariant in column 0 gives an empty cell, but the null QString in column 1 still
    // gives a text cell holding "" (type 1). The word "Null" stays ordinary text.
    sheet.rows.push_back({QVariant(), QString(), 2.5, QStringLiteral("Null")});
    // A 5001-character text, far longer than one record holds, must come back whole. The spaces
    // around the last text must be kept exactly.
    sheet.rows.push_back(
        {-7, QStringLiteral("x").repeated(5000) + QStringLiteral("ی"), 0, QStringLiteral("  فاصله  ")});
    const QString path = dir.filePath("t.xls");
    ASSERT_EQ(saveXls(path, sheet).text(), QString());

    const QJsonObject o = xlrdDump(path);
    EXPECT_EQ(o["sheets"].toArray(), QJsonArray{"Sheet 1"});
    EXPECT_EQ(o["nrows"].toInt(), 4);
    EXPECT_EQ(o["ncols"].toInt(), 4);
    EXPECT_TRUE(o["rtl"].toInt());
    // The footer is not read through xlrd's API; it comes from the last non-empty record of type
    // 0x15 found by walking the Workbook stream.
    EXPECT_EQ(o["footer"].toString(), QString("Page &P of &N"));
    const QJsonArray cells = o["cells"].toArray();
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(cells[0][c][1].toString(), sheet.headings[c]);
        EXPECT_TRUE(o["bold"][c].toBool()) << c;
        // xlrd reports widths in 1/256 of a character, so this asks for at least six characters
        // per column.
        EXPECT_GE(o["widths"][c].toInt(), 6 * 256) << c;
    }
    // xlrd cell types: 0 empty, 1 text, 2 number.
    struct Expect {
        // type uses xlrd's numbering given above; format is checked only when it is not null, so
        // the number cells of row 3 are checked by value alone.
        int row, col, type;
        QJsonValue value;
        const char* format;
    } expects[] = {
        {1, 0, 2, 1234567890123.0, "#,###,##0"},
        {1, 1, 1, kZwnj, nullptr},
        {1, 2, 0, "", nullptr},
        {1, 3, 2, 1.0, "#,###,##0"},
        {2, 0, 0, "", nullptr},
        {2, 1, 1, "", nullptr},
        {2, 2, 2, 2.5, "#,###,##0"},
        {2, 3, 1, "Null", nullptr},
        {3, 0, 2, -7.0, nullptr},
        {3, 1, 1, QStringLiteral("x").repeated(5000) + QStringLiteral("ی"), nullptr},
        {3, 2, 2, 0.0, nullptr},
        {3, 3, 1, "  فاصله  ", nullptr},
    };
    // Values compare as QJsonValue, so a number stored as text would fail even when it prints the
    // same.
    for (const Expect& e : expects) {
        const QJsonArray got = cells[e.row][e.col].toArray();
        EXPECT_EQ(got[0].toInt(), e.type) << e.row << "," << e.col;
        EXPECT_EQ(got[1], e.value) << e.row << "," << e.col;
        if (e.format) {
            EXPECT_EQ(o["formats"][e.row][e.col].toString(), QString(e.format)) << e.row << "," << e.col;
        }
    }
    // The widest column is the one with the long text.
    EXPECT_GT(o["widths"][1].toInt(), o["widths"][2].toInt());
}

// 40000 data rows of 13 columns. Even columns hold r*1000003+c, which passes 32 bits for large r;
// odd columns hold a distinct text per cell.
TEST(XlsWriter, LargeSheetsSpanManyStringRecordsAndFatSectors)
{
    // About 8 MB: more FAT sectors than the header lists, and thousands of
    // distinct strings spread over continued string records.
    QTemporaryDir dir;
    XlsSheet sheet;
    sheet.headings = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"};
    for (int r = 0; r < 40000; ++r) {
        QVariantList row;
        for (int c = 0; c < 13; ++c)
            row << (c % 2 ? QVariant(QStringLiteral("متن %1-%2").arg(r).arg(c)) : QVariant(qlonglong(r) * 1000003 + c));
        sheet.rows.push_back(row);
    }
    const QString path = dir.filePath("big.xls");
    ASSERT_EQ(saveXls(path, sheet).text(), QString());
    // 109 × 128 × 512 = 7,143,424 bytes. That is the most the header's 109 FAT sector slots can
    // map, at 128 entries per 512-byte FAT sector, so a larger file needs further FAT sectors.
    EXPECT_GT(QFileInfo(path).size(), 109LL * 128 * 512);

    QString err;
    // xlrd row 40000 is the last data row (r = 39999), since row 0 holds the headings. Its column
    // 12 is 39999 × 1000003 + 12 = 39999120009, and xlrd row 12345 is r = 12344.
    const QString got = runPython(
        "import sys, xlrd\n"
        "sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "print(sh.nrows, sh.ncols, int(sh.cell_value(40000, 12)), sh.cell_value(40000, 11), sh.cell_value(12345, 1))\n",
        {path}, &err);
    EXPECT_EQ(got.trimmed(), QStringLiteral("40001 13 39999120009 متن 39999-11 متن 12344-1")) << err.toStdString();

    workbook::SheetData data;
    // The last argument caps the sheet row number at 40000. Sheet row 40001, holding r = 39999, is
    // left out, so 39999 data rows come back, the last of them r = 39998.
    ASSERT_EQ(workbook::readFirstSheet(path, 13, 40000, &data).text(), QString());
    ASSERT_EQ(data.rows.size(), 39999u);
    EXPECT_EQ(data.rows.back().sheetRow, 40000);
    EXPECT_EQ(data.rows.back().cells[12], QString::number(39998LL * 1000003 + 12));
}

TEST(XlsWriter, FailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    XlsSheet sheet;
    sheet.headings = {"a"};
    // A folder in the way cannot be replaced by the new file.
    const QString blocked = dir.filePath("Moshakhasat.xls");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    const QString msg = saveXls(blocked, sheet).text();
    EXPECT_TRUE(msg.contains(QStringLiteral("نوشته نشد"))) << msg.toStdString();
    EXPECT_TRUE(QFileInfo(blocked + "/inside").isDir());

    const QString old = dir.filePath("old.xls");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
    f.close();
    // kXlsMaxRows data rows plus the heading row must be refused. The old file's bytes must stay
    // as they were.
    for (int r = 0; r < kXlsMaxRows; ++r)
        sheet.rows.push_back({r});
    EXPECT_FALSE(saveXls(old, sheet).ok());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    // QDir::Files leaves out the blocking folder, so any temporary file left behind by either
    // failed save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.xls"});
}

// The reader is fed a file written by xlwt. Row 3 holds only "Null" and blanks and is dropped.
// Column 3 lies past the three columns asked for. Sheet row 40001 lies past the cap, and the
// second sheet is never looked at.
TEST(WorkbookReader, ReadsWhatAnIndependentWriterWrote)
{
    QTemporaryDir dir;
    QJsonArray first{
        cell(0, 0, "کد"),
        cell(0, 1, "نام"),
        cell(0, 2, "عدد"),
        cell(1, 0, 1234567890123.0),
        cell(1, 1, "  " + kZwnj + " "),
        cell(1, 2, 5),
        cell(2, 0, "Null"),
        cell(2, 1, "   "),  // nothing given: skipped
        cell(3, 1, "پس از ردیف خالی"),
        cell(3, 2, 2.75),
        cell(3, 3, "ستون بیرون از نقشه"),
        cell(4, 0, 98.0),
        cell(4, 2, -3),
        cell(39999, 0, "آخرین ردیف"),
        cell(40000, 0, "بیرون از محدوده"),
    };
    QJsonArray second{cell(0, 0, "برگه دوم"), cell(5, 0, "نباید خوانده شود")};
    const QString path =
        xlwtWrite(dir.path(), "xlwt.xls", QJsonArray{QJsonArray{"Sheet1", first}, QJsonArray{"Sheet2", second}});

    workbook::SheetData d;
    // Three columns are read and sheet rows up to 40000. Whole-valued numbers lose their ".0":
    // 98.0 reads as "98". Texts are trimmed.
    ASSERT_EQ(workbook::readFirstSheet(path, 3, 40000, &d).text(), QString());
    EXPECT_EQ(d.headings, (QStringList{"کد", "نام", "عدد"}));
    struct Row {
        int sheetRow;
        QStringList cells;
    } expected[] = {
        {2, {"1234567890123", kZwnj, "5"}},
        {4, {QString(), "پس از ردیف خالی", "2.75"}},
        {5, {"98", QString(), "-3"}},
        {40000, {"آخرین ردیف", QString(), QString()}},
    };
    // Empty cells must be null QStrings, never non-null empty ones, so callers can test either
    // way.
    ASSERT_EQ(d.rows.size(), std::size(expected));
    for (size_t i = 0; i < d.rows.size(); ++i) {
        EXPECT_EQ(d.rows[i].sheetRow, expected[i].sheetRow) << i;
        EXPECT_EQ(d.rows[i].cells, expected[i].cells) << i;
        // A cell is null exactly when it is empty, for every cell of every row.
        for (const QString& c : d.rows[i].cells)
            EXPECT_EQ(c.isNull(), c.isEmpty()) << i;
    }
}

// Shared strings are looked up by index: 1 gives "کد" and 2 gives "مریم". "1.23456789012E+12" must
// be expanded to the digits "1234567890120". Row 4, holding only blanks and "Null", is dropped. D5
// lies past the three columns and A40001 past the row cap.
TEST(WorkbookReader, ReadsXlsxWithSharedAndInlineStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    XlsxFixture x;
    x.sheets = {
        {"Second", {{"A1", "s", "0"}}},  // listed second in the workbook order below
        {"First",
         {{"A1", "s", "1"},
          {"B1", "inlineStr", "نام"},
          {"A2", "", "1234567890123"},
          {"B2", "s", "2"},
          {"C2", "", "1.23456789012E+12"},
          {"A4", "", "  "},
          {"B4", "str", "Null"},
          {"A5", "", "7"},
          {"C5", "inlineStr", " " + kZwnj + " "},
          {"D5", "", "9"},
          {"A40001", "s", "1"}}},
    };
    x.sharedStrings = {"برگه دوم", "کد", "مریم"};
    // The headings must come from the sheet that is first in workbook order, not from whichever
    // sheet part is listed first.
    x.firstSheet = 1;
    ASSERT_TRUE(x.write(path));

    workbook::SheetData d;
    ASSERT_EQ(workbook::readFirstSheet(path, 3, 40000, &d).text(), QString());
    EXPECT_EQ(d.headings, (QStringList{"کد", "نام", QString()}));
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].sheetRow, 2);
    EXPECT_EQ(d.rows[0].cells, (QStringList{"1234567890123", "مریم", "1234567890120"}));
    EXPECT_EQ(d.rows[1].sheetRow, 5);
    EXPECT_EQ(d.rows[1].cells, (QStringList{"7", QString(), kZwnj}));
}

TEST(WorkbookReader, BadFilesGiveAPersianReason)
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the bytes are on disk before the path is used.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    XlsSheet sheet;
    sheet.headings = {"a", "b"};
    for (int r = 0; r < 300; ++r)
        sheet.rows.push_back({r, QStringLiteral("ردیف %1").arg(r)});
    const QByteArray good = buildXls(sheet);

    XlsxFixture xlsx;
    xlsx.sheets = {{"S", {{"A1", "", "1"}}}};
    ASSERT_TRUE(xlsx.write(dir.filePath("good.xlsx")));
    QFile gx(dir.filePath("good.xlsx"));
    ASSERT_TRUE(gx.open(QIODevice::ReadOnly));
    const QByteArray goodXlsx = gx.readAll();

    // A workbook whose globals carry a FILEPASS record, as a protected file
    // does; written by xlwt so the protection does not come from our writer.
    const QString locked = dir.filePath("locked.xls");
    QString err;
    // The splice swaps in a FILEPASS record before the record that follows it. The assert makes
    // the script stop with an error, failing the test, if xlwt's output around that spot is not
    // what the splice expects.
    runPython("import sys, xlwt\n"
              "from xlwt import CompoundDoc\n"
              "wb = xlwt.Workbook(); wb.add_sheet('S').write(0, 0, 1)\n"
              "s = wb.get_biff_data()\n"
              "i = s.index(b'\\xe1\\x00\\x02\\x00')\n"
              "assert s[i + 6:i + 16] == b'\\xc1\\x00\\x02\\x00\\x00\\x00\\xe2\\x00\\x00\\x00'\n"
              "s = s[:i] + b'\\x2f\\x00\\x06\\x00\\x00\\x00\\x34\\x12\\x78\\x56' + b'\\xc1\\x00\\x02\\x00\\x00\\x00' + "
              "s[i + 16:]\n"
              "CompoundDoc.XlsDoc().save(sys.argv[1], s)\n",
              {locked}, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();

    // A directory entry claiming a name longer than its 64 bytes (found by
    // fuzzing): read within those 64 bytes.
    QByteArray badDirectory = good;
    // Offset 0x30 of the compound file header holds the first directory sector. Sector n starts at
    // (n + 1) × 512, after the 512-byte header, and bytes 64–65 of the first 128-byte entry are
    // its name length, set here to 0xFFFF.
    const quint32 dirSector = qFromLittleEndian<quint32>(badDirectory.constData() + 0x30);
    badDirectory[(dirSector + 1) * 512 + 64] = char(0xFF);
    badDirectory[(dirSector + 1) * 512 + 65] = char(0xFF);

    struct Case {
        const char* name;
        QString path;
        const char* words;
    } cases[] = {
        {"missing", dir.filePath("nothing.xls"), "پیدا نشد"},
        {"empty", write("empty.xls", {}), "خالی"},
        {"text", write("notes.xls", "StudentCode,FirstName\n1,Ali\n"), "کارپوشه اکسل"},
        {"truncated xls", write("cut.xls", good.left(good.size() / 2)), "خراب"},
        {"truncated xlsx", write("cut.xlsx", goodXlsx.left(goodXlsx.size() - 30)), "خراب"},
        {"protected xls", locked, "گذرواژه"},
        {"encrypted xlsx", write("enc.xlsx", buildCompoundFile(QByteArray(5000, 'x'), "EncryptedPackage")), "گذرواژه"},
    };
    for (const Case& c : cases) {
        workbook::SheetData d;
        const QString msg = workbook::readFirstSheet(c.path, 2, 40000, &d).text();
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words))) << c.name << ": " << msg.toStdString();
        EXPECT_TRUE(d.rows.empty()) << c.name;
    }
    workbook::SheetData d;
    // The damaged name length must not stop the reading; all 300 rows still come back.
    EXPECT_EQ(workbook::readFirstSheet(write("dir.xls", badDirectory), 2, 40000, &d).text(), QString());
    EXPECT_EQ(d.rows.size(), 300u);
}

namespace {

// Cells whose value or place cannot be worked out stop the reading, naming
// the sheet, row and column, instead of becoming empty or misplaced values.
TEST(WorkbookReader, CellsThatCannotBeResolvedAreErrors)
{
    QTemporaryDir dir;
    XlsSheet sheet;
    sheet.headings = {"a", "b"};
    for (int r = 0; r < 30; ++r)
        sheet.rows.push_back({r, QStringLiteral("ردیف %1").arg(r)});
    const QByteArray good = buildXls(sheet);
    // Data row 5 is sheet row 7; its string sits in column B.
    const auto xls = [&](int at, const QByteArray& bytes) {
        QByteArray b = good;
        // The patch is checked, so a patch that does not apply fails the test instead of testing
        // an unchanged file.
        EXPECT_TRUE(patchXlsStringCell(b, 6, 1, at, bytes));
        return b;
    };
    // x.write writes by name, so the temporary file is only used for a unique name and is kept
    // after closing. Its bytes are returned and then written again under the case's own name.
    const auto xlsx = [&](const std::vector<XlsxCell>& cells, const QString& raw = QString()) {
        XlsxFixture x;
        x.sheets = {{"کلاس", cells}};
        // With three shared strings, index "3" is the first one past the end.
        x.sharedStrings = {"کد", "نام", "مریم"};
        x.rawFirstSheet = raw;
        QTemporaryFile f(dir.filePath("XXXXXX.xlsx"));
        f.setAutoRemove(false);
        EXPECT_TRUE(f.open());
        EXPECT_TRUE(x.write(f.fileName()));
        QFile r(f.fileName());
        EXPECT_TRUE(r.open(QIODevice::ReadOnly));
        return r.readAll();
    };
    // Every raw sheet starts with heading row 1, its A1 being shared string 0. %1 takes the rows
    // under test.
    const QString rawSheet = "<?xml version=\"1.0\"?><worksheet "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>%1</sheetData></worksheet>";
    struct Case {
        const char* what;
        const char* name;
        QByteArray bytes;
        QStringList words;  // all in the message; none when it reads
    } cases[] = {
        {"shared string past the end",
         "sst.xls",
         xls(10, QByteArray::fromHex("a0860100")),
         {"«Sheet 1»", "سطر 7", "ستون B", "shared string 100001"}},
        {"impossible column", "col.xls", xls(6, QByteArray::fromHex("0004")), {"«Sheet 1»", "سطر 7", "1025"}},
        {"record cut short", "cut.xls", xls(2, QByteArray::fromHex("0400")), {"«Sheet 1»", "پس از سطر 7"}},
        {"xlsx shared string past the end",
         "sst.xlsx",
         xlsx({{"A1", "s", "0"}, {"A2", "", "5"}, {"B2", "s", "3"}}),
         {"«کلاس»", "سطر 2", "ستون B", "\"3\" of 3"}},
        {"xlsx shared string not a number",
         "nan.xlsx",
         xlsx({{"A1", "s", "0"}, {"C4", "s", "x"}}),
         {"«کلاس»", "سطر 4", "ستون C"}},
        {"xlsx impossible column",
         "col.xlsx",
         xlsx({{"A1", "s", "0"}, {"XFE3", "", "5"}}),
         {"«کلاس»", "سطر 3", "XFE3"}},
        {"xlsx cell of another row",
         "row.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"2\"><c r=\"B9\"><v>1</v></c></row>")),
         {"سطر 2", "B9"}},
        {"xlsx row going back",
         "back.xlsx",
         xlsx({},
              rawSheet.arg("<row r=\"5\"><c r=\"A5\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c></row>")),
         {"«کلاس»", "سطر 3", "پس از سطر 5"}},
        {"xlsx row given twice",
         "twice.xlsx",
         xlsx({},
              rawSheet.arg("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>")),
         {"«کلاس»", "سطر 2", "پس از سطر 2"}},
        {"xlsx heading row again",
         "heading.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"1\"><c r=\"B1\"><v>2</v></c></row>")),
         {"سطر 1", "پس از سطر 1"}},
        {"xlsx cell going back in its row",
         "cellback.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>")),
         {"«کلاس»", "سطر 2", "ستون A", "after column B"}},
        {"xlsx cell given twice",
         "celltwice.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"B4\"><v>2</v></c></row>")),
         {"سطر 4", "ستون B"}},
        {"xlsx row number",
         "rownum.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"x\"><c><v>1</v></c></row>")),
         {"پس از سطر 1", "\"x\""}},
        // Still read: rows and cells may skip numbers, and rows without a
        // number follow the one before.
        {"xlsx gaps and unnumbered rows",
         "gaps.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"3\"><c r=\"B3\"><v>1</v></c></row><row><c><v>2</v></c></row>"
                               "<row r=\"9\"><c r=\"A9\"><v>3</v></c><c><v>4</v></c></row>")),
         {}},
        // Still read: a shared-string cell without a value is an empty one.
        {"xlsx shared string without a value",
         "empty.xlsx",
         xlsx({}, rawSheet.arg("<row r=\"2\"><c r=\"A2\" t=\"s\"/><c r=\"B2\"><v>4</v></c></row>")),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        workbook::SheetData d;
        // Every case reads two columns, so any error has to come from the patched cell or row, not
        // from the column limit.
        const QString msg = workbook::readFirstSheet(path, 2, 40000, &d).text();
        if (c.words.isEmpty()) {
            EXPECT_EQ(msg, QString());
            continue;
        }
        EXPECT_TRUE(msg.contains(QStringLiteral("خراب"))) << msg.toStdString();
        for (const QString& w : c.words)
            EXPECT_TRUE(msg.contains(w)) << w.toStdString() << " / " << msg.toStdString();
        // When reading stops on an error, no rows read before it are handed back.
        EXPECT_TRUE(d.rows.empty());
    }
    // An unnumbered row takes the number after the row before it (3 → 4), and an unnumbered cell
    // takes the column after the previous one: A9 is followed by B9, and the row's first cell
    // falls in A.
    workbook::SheetData gaps;
    ASSERT_EQ(workbook::readFirstSheet(dir.filePath("gaps.xlsx"), 2, 40000, &gaps).text(), QString());
    ASSERT_EQ(gaps.rows.size(), 3u);
    EXPECT_EQ(gaps.rows[0].sheetRow, 3);
    EXPECT_EQ(gaps.rows[0].cells, (QStringList{QString(), "1"}));
    EXPECT_EQ(gaps.rows[1].sheetRow, 4);
    EXPECT_EQ(gaps.rows[1].cells, (QStringList{"2", QString()}));
    EXPECT_EQ(gaps.rows[2].sheetRow, 9);
    EXPECT_EQ(gaps.rows[2].cells, (QStringList{"3", "4"}));
    workbook::SheetData d;
    // A shared-string cell with no value reads as an empty column A; B2 still gives "4".
    ASSERT_EQ(workbook::readFirstSheet(dir.filePath("empty.xlsx"), 2, 40000, &d).text(), QString());
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].cells, (QStringList{QString(), "4"}));
}

}  // namespace
