/*
 * Reads the first worksheet of an Excel workbook into SheetData, choosing the compound-file path
 * or the zip path in readFirstSheet from the file's first bytes. On the compound-file path,
 * directorySane first walks the sector chains, then FreeXL reads the cells by index. On the zip
 * path, the first sheet's part is found through workbook.xml and its relationships, the shared
 * strings are loaded, and the sheet XML is parsed as it is unpacked, stopping after lastRow. Both
 * paths turn each cell into text with numberText and cellText and pass every row to keepRow, which
 * fills headings and rows. Any failure returns a Persian message and leaves out empty.
 */
#include "exchange/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <memory>
#include <minizip/unzip.h>

namespace exchange {

namespace {

// Paths in messages use the platform's separators, so on Windows the user sees backslashes.
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Shared wording for a file that opened but could not be parsed; `detail` goes on a second line
// with the library's or parser's own words.
QString damaged(const QString& path, const QString& detail)
{
    return QStringLiteral("پرونده «%1» خراب یا ناقص است و خوانده نشد.\n%2").arg(shown(path), detail);
}

QString passwordProtected(const QString& path)
{
    return QStringLiteral("کارپوشه «%1» با گذرواژه قفل شده است. آن را در برنامه اکسل بدون گذرواژه ذخیره کنید و دوباره انتخاب کنید.")
        .arg(shown(path));
}

// Trimmed text; "Null" counts as an empty cell.
QString cellText(const QString& raw)
{
    const QString t = raw.trimmed();
    // The result is a null QString, not just an empty one, and keepRow's isNull test depends on
    // that to spot rows with nothing in them.
    if (t.isEmpty() || t == QLatin1String("Null"))
        return QString();
    return t;
}

// Row 1 always becomes the headings, even when every cell is empty. Any other row is kept only
// when at least one cell is non-null, so blank rows inside the range vanish and `rows` may skip
// sheet row numbers.
void keepRow(SheetData* out, int sheetRow, QStringList& cells)
{
    if (sheetRow == 1) {
        out->headings = cells;
        return;
    }
    for (const QString& c : cells) {
        if (!c.isNull()) {
            out->rows.push_back({sheetRow, cells});
            return;
        }
    }
}

// ---------------------------------------------------------------- .xls

QString freexlCode(int rc)
{
    // The English detail under the Persian damaged message: FreeXL's version string and the raw
    // return code.
    return QStringLiteral("FreeXL %1: error %2").arg(QString::fromLatin1(freexl_version())).arg(rc);
}

// Consulted only after freexl_open fails. It scans up to the first 64 MiB of the file for the name
// "EncryptedPackage" in UTF-16 little-endian, which the lambda builds by following each non-zero
// letter with a zero byte.
bool looksEncryptedPackage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64 * 1024 * 1024);
    static const QByteArray name = [] {
        QByteArray b;
        for (char c : QByteArrayLiteral("EncryptedPackage"))
            if (c) {
                b.append(c);
                b.append('\0');
            }
        return b;
    }();
    return head.contains(name);
}

// A little-endian 32-bit read with no bounds check: every caller must make sure the bytes at..at+3
// exist.
quint32 u32At(const QByteArray& b, qint64 at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

// FreeXL trusts the name lengths of the compound file's directory entries
// and reads past its buffer on a damaged one; walk the directory first and
// refuse such files. Returns false for a directory that cannot be walked.
bool directorySane(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The whole file is loaded, because sectors are addressed by offset anywhere in it.
    const QByteArray b = f.readAll();
    // A file shorter than 512 bytes is refused. That minimum also covers every fixed header read
    // below: the last is at 0x4C + 4 × 108, which ends exactly at byte 512.
    if (b.size() < 512)
        return false;
    // The sector shift must be 9 or 12, giving sectors of 512 or 4,096 bytes; any other value
    // cannot be walked.
    const quint32 shift = quint8(b[30]) | quint8(b[31]) << 8;
    if (shift != 9 && shift != 12)
        return false;
    const qint64 ss = qint64(1) << shift;
    // Rounds up: a 2,560-byte file with 512-byte sectors gives (2048 + 511) / 512 = 4. This count
    // caps both chain walks below, so a looping chain cannot spin forever.
    const qint64 sectors = (b.size() - ss + ss - 1) / ss;  // sectors after the header
    // Sector id N starts at (N + 1) × ss, because the header fills the first sector-sized block.
    // Ids from 0xFFFFFFFA up, and sectors running past the end of the file, give -1. Example: id 0
    // with 512-byte sectors sits at offset 512 and needs a file of at least 1,024 bytes.
    auto sectorAt = [&](quint32 id) -> qint64 {
        const qint64 at = (qint64(id) + 1) * ss;
        return id < 0xFFFFFFFA && at + ss <= b.size() ? at : -1;
    };
    // FAT sector ids: 109 in the header, the rest in the DIFAT chain.
    QList<quint32> fat;
    const quint32 fatCount = u32At(b, 0x2C);
    // Takes no more ids from the header than the header's own FAT count asks for.
    for (int i = 0; i < 109 && quint32(fat.size()) < fatCount; ++i)
        fat << u32At(b, 0x4C + 4 * i);
    quint32 difat = u32At(b, 0x44);
    // Each DIFAT sector holds ss / 4 − 1 ids and ends with the id of the next DIFAT sector. The
    // guard allows at most as many steps as there are sectors, and one bad link fails the whole
    // check.
    for (qint64 guard = 0; quint32(fat.size()) < fatCount && guard < sectors; ++guard) {
        const qint64 at = sectorAt(difat);
        if (at < 0)
            return false;
        for (qint64 k = 0; k < ss / 4 - 1 && quint32(fat.size()) < fatCount; ++k)
            fat << u32At(b, at + 4 * k);
        difat = u32At(b, at + ss - 4);
    }
    // Follows the FAT: id / perSector picks the FAT sector and id % perSector the slot within it.
    // With 512-byte sectors, id 300 reads slot 44 of fat[2]. An id beyond the known FAT, or an
    // unusable FAT sector, gives -1.
    auto next = [&](quint32 id) -> qint64 {
        const qint64 perSector = ss / 4;
        const qint64 which = qint64(id) / perSector;
        if (which >= fat.size())
            return -1;
        const qint64 at = sectorAt(fat.at(int(which)));
        return at < 0 ? -1 : qint64(u32At(b, at + 4 * (qint64(id) % perSector)));
    };
    // Follows the directory chain from its first sector until it yields 0xFFFFFFFE. Taking more
    // steps than there are sectors means a cycle, and the check fails.
    quint32 dir = u32At(b, 0x30);
    for (qint64 guard = 0; dir != 0xFFFFFFFE; ++guard) {
        const qint64 at = sectorAt(dir);
        if (at < 0 || guard > sectors)
            return false;
        // Entries are 128 bytes each, so a 512-byte sector holds 4 and a 4,096-byte sector holds
        // 32. The two-byte name length at offset 64 of each entry must be even and no more than
        // 64.
        for (qint64 e = at; e < at + ss; e += 128) {
            const int nameBytes = quint8(b[e + 64]) | quint8(b[e + 65]) << 8;
            if (nameBytes > 64 || nameBytes % 2)
                return false;
        }
        const qint64 n = next(dir);
        if (n < 0)
            return false;
        dir = quint32(n);
    }
    return true;
}

QString readXls(const QString& path, int columns, int lastRow, SheetData* out)
{
    // Runs before freexl_open, so FreeXL never parses a directory that failed the walk.
    if (!directorySane(path))
        return damaged(path, QStringLiteral("compound file directory"));
    const void* h = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    // unique_ptr calls freexl_close on every return below; when the open left the handle null, the
    // deleter is not called.
    std::unique_ptr<const void, int (*)(const void*)> guard(h, freexl_close);
    if (rc != FREEXL_OK) {
        // Only a failed open is checked for an encrypted package, and for such files the password
        // message replaces the generic damaged one.
        if (looksEncryptedPackage(path))
            return passwordProtected(path);
        return damaged(path, freexlCode(rc));
    }
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return passwordProtected(path);
    unsigned int sheets = 0;
    // A failed sheet count is treated the same as zero sheets.
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return QStringLiteral("کارپوشه «%1» هیچ برگه‌ای ندارد.").arg(shown(path));
    // Sheet index 0 is the first worksheet in FreeXL's order.
    int r = freexl_select_active_worksheet(h, 0);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (r == FREEXL_OK)
        r = freexl_worksheet_dimensions(h, &rows, &cols);
    if (r != FREEXL_OK)
        return damaged(path, freexlCode(r));
    // Dimensions are counts of rows and columns.
    const unsigned int rowEnd = std::min<unsigned int>(rows, unsigned(lastRow));
    const unsigned short colEnd = std::min<unsigned short>(cols, (unsigned short)columns);
    for (unsigned int row = 0; row < rowEnd; ++row) {
        QStringList cells;
        cells.reserve(columns);
        // Every row gets exactly `columns` cells; columns past the sheet's width stay null, so
        // later code can index by column.
        for (unsigned short c = 0; c < columns; ++c) {
            QString text;
            if (c < colEnd) {
                FreeXL_CellValue v;
                const int cr = freexl_get_cell_value(h, row, c, &v);
                // One unreadable cell fails the whole read, and readFirstSheet then throws away
                // the rows already kept.
                if (cr != FREEXL_OK)
                    return damaged(path, freexlCode(cr));
                // Integers and doubles become digits through QString::number and numberText. Text,
                // shared-string text and the date and time kinds take FreeXL's UTF-8 text. Any
                // other kind, such as an empty cell, stays null.
                switch (v.type) {
                case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value)
                        text = QString::fromUtf8(v.value.text_value);
                    break;
                default: break;
                }
            }
            cells << cellText(text);
        }
        // FreeXL rows count from 0 and sheet rows from 1, so FreeXL row 0 becomes the headings.
        keepRow(out, int(row) + 1, cells);
    }
    return QString();
}

// ---------------------------------------------------------------- .xlsx

constexpr qint64 kMaxPartBytes = 64LL * 1024 * 1024;     // workbook, relationships, shared strings
// Both limits count unpacked bytes, so a small archive that expands beyond them is refused.
constexpr qint64 kMaxSheetBytes = 1024LL * 1024 * 1024;  // the sheet is read as a stream

// Owns one minizip handle, closed in the destructor. `has` also makes the found entry the current
// one, and `read` relies on that before opening it.
class Zip {
public:
    // A path that cannot be opened leaves m_zip null, so callers must check ok() before anything
    // else.
    explicit Zip(const QString& path) : m_zip(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Zip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    bool ok() const { return m_zip != nullptr; }
    bool has(const QString& name) { return unzLocateFile(m_zip, name.toUtf8().constData(), 2) == UNZ_OK; }

    // Feeds the entry's bytes to `sink` chunk by chunk; `sink` returns false
    // to stop early. Returns an empty string or the reason for failing.
    template <typename Sink>
    QString read(const QString& name, qint64 limit, Sink sink)
    {
        // Locating the entry makes it the current one, which unzOpenCurrentFile then opens.
        if (!has(name))
            return QStringLiteral("بخش %1 در پرونده نیست").arg(name);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return QStringLiteral("بخش %1 باز نشد").arg(name);
        char buf[64 * 1024];
        qint64 total = 0;
        QString problem;
        for (;;) {
            // A return of 0 means the entry is used up; the sink still gets that empty final call,
            // with `last` true, so it can finish parsing.
            const int n = unzReadCurrentFile(m_zip, buf, sizeof buf);
            if (n < 0) {
                problem = QStringLiteral("بخش %1 خوانده نشد (zip %2)").arg(name).arg(n);
                break;
            }
            total += n;
            // The limit counts unpacked bytes, so it also stops an entry that expands far beyond
            // its stored size.
            if (total > limit) {
                problem = QStringLiteral("بخش %1 بیش از اندازه بزرگ است").arg(name);
                break;
            }
            // fromRawData does not copy: the chunk points into `buf` and is valid only during this
            // call, so a sink that keeps bytes must copy them.
            if (!sink(QByteArray::fromRawData(buf, n), n == 0) || n == 0)
                break;
        }
        // The entry is always closed, even after an early stop; a CRC error reported at that point
        // counts only when nothing else went wrong first.
        const int closed = unzCloseCurrentFile(m_zip);
        if (problem.isEmpty() && closed == UNZ_CRCERROR)
            problem = QStringLiteral("بخش %1 آسیب دیده است (CRC)").arg(name);
        return problem;
    }

    QString readAll(const QString& name, QByteArray* data)
    {
        // Each chunk is copied, because the next read overwrites its bytes.
        return read(name, kMaxPartBytes, [&](const QByteArray& chunk, bool) {
            data->append(chunk.constData(), chunk.size());
            return true;
        });
    }

private:
    unzFile m_zip;
};

QString xmlProblem(const QString& part, const QXmlStreamReader& x)
{
    // Joins the part name, Qt's parser message and the line number into one detail.
    return QStringLiteral("بخش %1: %2 (line %3)").arg(part, x.errorString()).arg(x.lineNumber());
}

// "xl/worksheets/sheet1.xml" for the first sheet named by the workbook.
QString firstSheetPart(Zip& zip, QString* problem)
{
    // Used when the workbook names no sheet id, when the relationships part is missing or
    // unreadable, or when no relationship carries that id.
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray wb;
    *problem = zip.readAll(QStringLiteral("xl/workbook.xml"), &wb);
    // A missing or unreadable workbook.xml fails the whole read; a missing relationships part does
    // not.
    if (!problem->isEmpty())
        return QString();
    QString rid;
    {
        QXmlStreamReader x(wb);
        // Only the first <sheet> counts: the loop ends once an id is found, and also when the
        // first sheet has none. A namespaced id attribute matches by its local name.
        while (!x.atEnd() && rid.isEmpty()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                if (rid.isEmpty())
                    break;
            }
        }
        if (x.hasError()) {
            *problem = xmlProblem(QStringLiteral("xl/workbook.xml"), x);
            return QString();
        }
    }
    QByteArray rels;
    // Failing to read the relationships is not an error here; the fallback part is tried instead.
    if (rid.isEmpty() || !zip.readAll(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels).isEmpty())
        return fallback;
    QXmlStreamReader x(rels);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = x.attributes();
        if (a.value(QLatin1String("Id")) != rid)
            continue;
        // Absolute targets lose their leading slash, and relative ones are placed under xl/:
        // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml". cleanPath then folds any
        // ".." segments.
        QString target = a.value(QLatin1String("Target")).toString();
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        return QDir::cleanPath(target);
    }
    return fallback;
}

// Text of <t> elements in an <si> or <is>, leaving out phonetic runs.
void collectText(QXmlStreamReader& x, const QString& end, QString* text)
{
    // phonetic counts open rPh elements, so nested runs stay excluded; only characters inside <t>
    // and outside every rPh are kept. The function returns at the end tag named `end`, or when the
    // input runs out.
    int phonetic = 0;
    bool inT = false;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t"))
                inT = true;
        } else if (tok == QXmlStreamReader::EndElement) {
            if (x.name() == end)
                return;
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == QLatin1String("t"))
                inT = false;
        } else if (tok == QXmlStreamReader::Characters && inT && phonetic == 0) {
            *text += x.text();
        }
    }
}

QString readSharedStrings(Zip& zip, QStringList* strings)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    // The shared-strings part is optional; a workbook without it simply has no shared strings.
    if (!zip.has(part))
        return QString();
    QByteArray data;
    const QString p = zip.readAll(part, &data);
    if (!p.isEmpty())
        return p;
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        // Each <si> appends exactly one entry, even an empty one, so list positions match the
        // indexes that s-type cells store.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) {
            QString s;
            collectText(x, QStringLiteral("si"), &s);
            strings->append(s);
        }
    }
    return x.hasError() ? xmlProblem(part, x) : QString();
}

// "BC12" -> column 54 (0-based), row 12; false when malformed.
bool parseRef(QStringView ref, int* col, int* row)
{
    // Letters are read in bijective base 26 with A = 1: "BC" gives 2 × 26 + 3 = 55, returned as
    // column 54. The c > 100000 stop keeps a long run of letters from overflowing int. Letters
    // outside A–Z after upper-casing, no letters at all, or a row below 1 all fail.
    int i = 0, c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < u'A' || u > u'Z' || c > 100000)
            return false;
        c = c * 26 + (u - u'A' + 1);
        ++i;
    }
    if (i == 0)
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    *col = c - 1;
    *row = r;
    return true;
}

QString readXlsx(const QString& path, int columns, int lastRow, SheetData* out)
{
    Zip zip(path);
    if (!zip.ok())
        return damaged(path, QStringLiteral("zip"));
    QString problem;
    // The sheet's part name and all shared strings must be ready before the sheet stream starts,
    // because cells refer to strings by index.
    const QString sheetPart = firstSheetPart(zip, &problem);
    if (!problem.isEmpty())
        return damaged(path, problem);
    QStringList strings;
    problem = readSharedStrings(zip, &strings);
    if (!problem.isEmpty())
        return damaged(path, problem);

    // The sheet may be large: parse it as it is unpacked and stop after lastRow.
    QXmlStreamReader x;
    // This parser state lasts across handle() calls, because an element may be split between two
    // unpacked chunks.
    int rowNo = 0, colNo = -1;
    bool inRow = false, inCell = false, inValue = false, inInline = false, inT = false, done = false;
    int phonetic = 0;
    QString type, value, inlineText;
    QStringList cells;
    // Keeps the row only when one is open and its number lies in 1..lastRow; clearing inRow means
    // a second call adds nothing.
    auto finishRow = [&]() {
        if (inRow && rowNo >= 1 && rowNo <= lastRow)
            keepRow(out, rowNo, cells);
        inRow = false;
    };
    auto handle = [&]() {
        // Runs until the buffered data ends or done is set. Running out of data shows as a
        // premature-end error until more bytes are added.
        while (!x.atEnd() && !done) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                const auto n = x.name();
                if (n == QLatin1String("row")) {
                    const auto r = x.attributes().value(QLatin1String("r"));
                    bool ok = false;
                    const int given = r.toInt(&ok);
                    // A row without a usable r attribute follows the previous one: rows 1 and 2,
                    // then an unnumbered row, make that row 3.
                    rowNo = ok && given > 0 ? given : rowNo + 1;
                    // The first row past lastRow stops parsing, so the rest of the sheet is never
                    // unpacked; rows already finished are kept.
                    if (rowNo > lastRow) {
                        done = true;
                        return;
                    }
                    inRow = true;
                    colNo = -1;
                    cells = QStringList();
                    // Each row starts with `columns` null cells, so a row that only gives column C
                    // still has A and B present.
                    for (int i = 0; i < columns; ++i)
                        cells << QString();
                } else if (n == QLatin1String("c") && inRow) {
                    const QXmlStreamAttributes a = x.attributes();
                    // The column comes from the cell's reference when it parses; a missing or
                    // malformed reference means the column after the previous cell. A reference
                    // naming another row makes the cell ignored, though colNo still moves on by
                    // one.
                    int c = colNo + 1, r = rowNo;
                    if (a.hasAttribute(QLatin1String("r")) && parseRef(a.value(QLatin1String("r")), &c, &r) && r != rowNo)
                        c = -1;  // a cell that names another row is not ours
                    colNo = c < 0 ? colNo + 1 : c;
                    type = a.value(QLatin1String("t")).toString();
                    value.clear();
                    inlineText.clear();
                    inCell = c >= 0;
                } else if (n == QLatin1String("v") && inCell) {
                    inValue = true;
                } else if (n == QLatin1String("is") && inCell) {
                    inInline = true;
                } else if (inInline && n == QLatin1String("t")) {
                    inT = true;
                } else if (inInline && n == QLatin1String("rPh")) {
                    ++phonetic;
                }
            } else if (tok == QXmlStreamReader::Characters) {
                // Value text and inline text may arrive in several Characters tokens, so they are
                // appended.
                if (inValue)
                    value += x.text();
                else if (inInline && inT && phonetic == 0)
                    inlineText += x.text();
            } else if (tok == QXmlStreamReader::EndElement) {
                const auto n = x.name();
                if (n == QLatin1String("v")) {
                    inValue = false;
                } else if (n == QLatin1String("is")) {
                    inInline = false;
                } else if (n == QLatin1String("t")) {
                    inT = false;
                } else if (n == QLatin1String("rPh")) {
                    --phonetic;
                } else if (n == QLatin1String("c") && inCell) {
                    inCell = false;
                    // Cells beyond the requested `columns` are dropped here.
                    if (colNo < 0 || colNo >= columns)
                        continue;
                    QString text;
                    // s is an index into the shared strings, and an out-of-range index gives an
                    // empty cell. inlineStr takes the text gathered from <is>. No type or n is a
                    // number passed through numberText, or the raw value when it does not parse.
                    // Any other type keeps its raw <v> text.
                    if (type == QLatin1String("s")) {
                        bool ok = false;
                        const int ix = value.trimmed().toInt(&ok);
                        if (ok && ix >= 0 && ix < strings.size())
                            text = strings.at(ix);
                    } else if (type == QLatin1String("inlineStr")) {
                        text = inlineText;
                    } else if (type.isEmpty() || type == QLatin1String("n")) {
                        bool ok = false;
                        const double d = value.trimmed().toDouble(&ok);
                        text = ok ? numberText(d) : value;
                    } else {
                        text = value;  // str, b, e, d: as written
                    }
                    cells[colNo] = cellText(text);
                } else if (n == QLatin1String("row")) {
                    finishRow();
                } else if (n == QLatin1String("sheetData")) {
                    // The end of sheetData ends the sheet, even if more XML follows.
                    done = true;
                }
            }
        }
    };
    problem = zip.read(sheetPart, kMaxSheetBytes, [&](const QByteArray& chunk, bool last) {
        // The final call carries no bytes. Real chunks are copied before being added, because
        // their memory is reused by the next read.
        if (!last)
            x.addData(QByteArray(chunk.constData(), chunk.size()));
        handle();
        if (done)
            return false;
        // A premature-end error only means the reader needs the next chunk; any other XML error
        // stops unpacking at once.
        if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return false;
        // Asks for more bytes until the entry ends.
        return !last;
    });
    if (!problem.isEmpty())
        return damaged(path, problem);
    // After the last chunk, a parse still in error and not done is reported as damaged XML; this
    // includes a sheet cut off mid-element.
    if (x.hasError() && !done)
        return damaged(path, xmlProblem(sheetPart, x));
    // Closes a row still open when parsing stopped; a row already finished adds nothing here.
    finishRow();
    return QString();
}

}  // namespace

QString numberText(double x)
{
    // Whole finite values below 9.2e18 in magnitude go through qint64, which keeps them inside its
    // range and prints plain digits: 12345.0 gives "12345". Other values use up to 15 significant
    // digits: 2.5 gives "2.5".
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.2e18)
        return QString::number(qint64(x));
    return QString::number(x, 'g', 15);
}

QString readFirstSheet(const QString& path, int columns, int lastRow, SheetData* out)
{
    *out = SheetData();
    QFile f(path);
    if (!f.exists())
        return QStringLiteral("پرونده «%1» پیدا نشد.").arg(shown(path));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("پرونده «%1» باز نشد.\n%2").arg(shown(path), f.errorString());
    // Only the first bytes decide the format; the file name's extension is never looked at.
    const QByteArray head = f.read(8);
    f.close();
    QString problem;
    // A zero-length file is reported as empty, not as an unknown format.
    if (head.isEmpty())
        problem = QStringLiteral("پرونده «%1» خالی است.").arg(shown(path));
    else if (head.startsWith("\xD0\xCF\x11\xE0"))
        problem = readXls(path, columns, lastRow, out);
    else if (head.startsWith("PK\x03\x04"))
        problem = readXlsx(path, columns, lastRow, out);
    else
        problem = QStringLiteral("پرونده «%1» کارپوشه اکسل (xls یا xlsx) نیست.").arg(shown(path));
    // Any failure throws away the rows the reader kept before failing, so the caller gets all of
    // the sheet or none of it.
    if (!problem.isEmpty())
        *out = SheetData();
    return problem;
}

}  // namespace exchange
