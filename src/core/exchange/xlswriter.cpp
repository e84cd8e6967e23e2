#include "core/exchange/xlswriter.h"

#include "core/common/savefile.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace exchange {

namespace {

constexpr int kMaxRecordData = 8224;

// Indexes of the cell formats written below (0-14 are the style formats
// every workbook carries, 15 the default cell format).
constexpr quint16 kXfDefault = 15;
constexpr quint16 kXfHeading = 16;
constexpr quint16 kXfNumber = 17;
constexpr quint16 kNumberFormat = 164;  // first index of a workbook's own formats
constexpr quint16 kBoldFont = 5;        // font index 4 does not exist in BIFF

class Bytes {
public:
    QByteArray d;
    void u8(quint8 v) { d.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        d.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        d.append(b, 4);
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        d.append(b, 8);
    }
    void zeros(int n) { d.append(n, '\0'); }
};

bool needsHighByte(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

void appendChars(Bytes& b, QStringView s, bool high)
{
    for (QChar c : s) {
        if (high)
            b.u16(c.unicode());
        else
            b.u8(quint8(c.unicode()));
    }
}

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
QByteArray unicodeString(const QString& s, bool shortCount)
{
    Bytes b;
    const bool high = needsHighByte(s);
    if (shortCount)
        b.u8(quint8(s.size()));
    else
        b.u16(quint16(s.size()));
    b.u8(high ? 1 : 0);
    appendChars(b, s, high);
    return b.d;
}

void record(QByteArray& out, quint16 id, const QByteArray& data)
{
    Q_ASSERT(data.size() <= kMaxRecordData);
    Bytes h;
    h.u16(id);
    h.u16(quint16(data.size()));
    out += h.d;
    out += data;
}

void record16(QByteArray& out, quint16 id, quint16 v)
{
    Bytes b;
    b.u16(v);
    record(out, id, b.d);
}

QByteArray bof(quint16 type)
{
    Bytes b;
    b.u16(0x0600);  // BIFF8
    b.u16(type);
    b.u16(0x0DBB);  // build
    b.u16(0x07CC);  // year
    b.u32(0x000080C9);
    b.u32(0x00000206);
    return b.d;
}

QByteArray font(bool bold)
{
    Bytes b;
    b.u16(200);           // 10 pt in twips
    b.u16(bold ? 1 : 0);  // older readers take boldness from this bit, Excel from the weight
    b.u16(0x7FFF);        // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(178);  // Arabic character set
    b.u8(0);
    b.d += unicodeString(QStringLiteral("Tahoma"), true);
    return b.d;
}

QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell's parent is style 0
    b.u8(0x20);                      // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);  // automatic pattern colours
    return b.d;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Characters the cell shows, for fitting the column width.
int shownLength(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (isNumber(v)) {
        const double x = v.toDouble();
        if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) {
            const int digits = QString::number(qint64(std::fabs(x))).size();
            return digits + (digits - 1) / 3 + (x < 0 ? 1 : 0);
        }
        return QString::number(x, 'g', 15).size();
    }
    return v.toString().size();
}

struct SstPointer {
    quint32 streamPos;
    quint16 recordOffset;
};

// SST with CONTINUE records, then EXTSST, appended to `out`.
void writeSst(QByteArray& out, const QStringList& strings, quint32 totalRefs)
{
    const int n = strings.size();
    const int perBucket = std::max(8, (n + 127) / 128);
    std::vector<SstPointer> buckets;

    quint16 id = 0x00FC;
    Bytes cur;
    cur.u32(totalRefs);
    cur.u32(quint32(n));
    auto flush = [&](quint16 nextId) {
        record(out, id, cur.d);
        cur.d.clear();
        id = nextId;
    };
    for (int i = 0; i < n; ++i) {
        const QString& s = strings.at(i);
        const bool high = needsHighByte(s);
        const int cw = high ? 2 : 1;
        // The count and flags never leave their record; start a new one
        // when they and the first character do not fit.
        if (cur.d.size() + 3 + (s.isEmpty() ? 0 : cw) > kMaxRecordData)
            flush(0x003C);
        if (i % perBucket == 0)
            buckets.push_back({quint32(out.size() + 4 + cur.d.size()), quint16(4 + cur.d.size())});
        cur.u16(quint16(s.size()));
        cur.u8(high ? 1 : 0);
        int k = 0;
        while (k < s.size()) {
            const int room = (kMaxRecordData - cur.d.size()) / cw;
            if (room == 0) {
                flush(0x003C);
                cur.u8(high ? 1 : 0);  // a continued string repeats its flags
                continue;
            }
            const int take = std::min<int>(room, s.size() - k);
            appendChars(cur, QStringView(s).mid(k, take), high);
            k += take;
        }
    }
    flush(0);

    Bytes ext;
    ext.u16(quint16(perBucket));
    for (const SstPointer& p : buckets) {
        ext.u32(p.streamPos);
        ext.u16(p.recordOffset);
        ext.u16(0);
    }
    record(out, 0x00FF, ext.d);
}

}  // namespace

QByteArray buildWorkbookStream(const XlsSheet& sheet)
{
    const int cols = std::min<int>(kXlsMaxColumns, sheet.headings.size());
    const int rowCount = std::min<int>(kXlsMaxRows, 1 + int(sheet.rows.size()));

    // Shared strings, in order of first use.
    QStringList strings;
    QHash<QString, quint32> stringIndex;
    quint32 refs = 0;
    auto sst = [&](const QString& s) {
        ++refs;
        auto it = stringIndex.constFind(s);
        if (it != stringIndex.constEnd())
            return *it;
        const quint32 ix = quint32(strings.size());
        stringIndex.insert(s, ix);
        strings << s;
        return ix;
    };
    auto cellAt = [&](int r, int c) -> QVariant {
        if (r == 0)
            return sheet.headings.at(c);
        const QVariantList& row = sheet.rows[size_t(r - 1)];
        return c < row.size() ? row.at(c) : QVariant();
    };

    // Cell records of every row, built first so the strings are known.
    std::vector<QByteArray> rowCells(static_cast<size_t>(rowCount));
    std::vector<std::pair<int, int>> rowSpan(size_t(rowCount), {0, 0});
    std::vector<int> width(size_t(cols), 0);
    for (int r = 0; r < rowCount; ++r) {
        QByteArray& cells = rowCells[size_t(r)];
        int first = -1, last = -1;
        for (int c = 0; c < cols; ++c) {
            const QVariant v = cellAt(r, c);
            if (v.isNull())
                continue;
            const int shown = shownLength(v);
            width[size_t(c)] = std::max(width[size_t(c)], r == 0 ? shown + shown / 5 : shown);
            Bytes b;
            b.u16(quint16(r));
            b.u16(quint16(c));
            if (r > 0 && isNumber(v)) {
                b.u16(kXfNumber);
                b.f64(v.toDouble());
                record(cells, 0x0203, b.d);
            } else {
                b.u16(r == 0 ? kXfHeading : kXfDefault);
                b.u32(sst(v.toString()));
                record(cells, 0x00FD, b.d);
            }
            if (first < 0)
                first = c;
            last = c;
        }
        if (first >= 0)
            rowSpan[size_t(r)] = {first, last + 1};
    }

    // --- workbook globals ---
    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    record16(g, 0x00E1, 0x04B0);  // INTERFACEHDR
    record16(g, 0x00C1, 0);       // MMS
    record(g, 0x00E2, {});        // INTERFACEEND
    {
        QByteArray w = unicodeString(QStringLiteral("Sarvinak"), false);
        w.append(112 - w.size(), ' ');
        record(g, 0x005C, w);  // WRITEACCESS
    }
    record16(g, 0x0042, 0x04B0);  // CODEPAGE: UTF-16
    record16(g, 0x0161, 0);       // DSF
    record16(g, 0x013D, 1);       // TABID
    record16(g, 0x0019, 0);       // WINDOWPROTECT
    record16(g, 0x0012, 0);       // PROTECT
    record16(g, 0x0013, 0);       // PASSWORD
    record16(g, 0x01AF, 0);       // PROT4REV
    record16(g, 0x01BC, 0);       // PROT4REVPASS
    {
        Bytes w;
        w.u16(0);
        w.u16(0);
        w.u16(0x4000);
        w.u16(0x2000);
        w.u16(0x0038);
        w.u16(0);
        w.u16(0);
        w.u16(1);
        w.u16(0x0258);
        record(g, 0x003D, w.d);  // WINDOW1
    }
    record16(g, 0x0040, 0);  // BACKUP
    record16(g, 0x008D, 0);  // HIDEOBJ
    record16(g, 0x0022, 0);  // DATEMODE: 1900
    record16(g, 0x000E, 1);  // PRECISION
    record16(g, 0x01B7, 0);  // REFRESHALL
    record16(g, 0x00DA, 0);  // BOOKBOOL
    for (int i = 0; i < 4; ++i)
        record(g, 0x0031, font(false));
    record(g, 0x0031, font(true));
    {
        Bytes f;
        f.u16(kNumberFormat);
        f.d += unicodeString(QStringLiteral("#,###,##0"), false);
        record(g, 0x041E, f.d);
    }
    record(g, 0x00E0, xf(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        record(g, 0x00E0, xf(i < 3 ? 1 : (i < 5 ? 2 : 0), 0, true, 0xF4));
    record(g, 0x00E0, xf(0, 0, false, 0x00));
    record(g, 0x00E0, xf(kBoldFont, 0, false, 0x08));
    record(g, 0x00E0, xf(0, kNumberFormat, false, 0x04));
    {
        Bytes s;
        s.u16(0x8000);  // built-in style on format 0
        s.u8(0);        // Normal
        s.u8(0xFF);
        record(g, 0x0293, s.d);
    }
    int sheetPosField = 0;
    {
        Bytes b;
        b.u32(0);  // stream position of the sheet, set below
        b.u8(0);
        b.u8(0);
        b.d += unicodeString(sheet.name.left(31), true);
        sheetPosField = g.size() + 4;
        record(g, 0x0085, b.d);
    }
    writeSst(g, strings, refs);
    record(g, 0x000A, {});

    // --- worksheet ---
    const quint32 sheetStart = quint32(g.size());
    qToLittleEndian(sheetStart, g.data() + sheetPosField);

    QByteArray s;
    record(s, 0x0809, bof(0x0010));
    const int blocks = (rowCount + 31) / 32;
    const int indexPos = s.size();
    {
        Bytes ix;
        ix.zeros(16 + 4 * blocks);
        record(s, 0x020B, ix.d);
    }
    record16(s, 0x000D, 1);    // CALCMODE: automatic
    record16(s, 0x000C, 100);  // CALCCOUNT
    record16(s, 0x000F, 1);    // REFMODE: A1
    record16(s, 0x0011, 0);    // ITERATION
    {
        Bytes d;
        d.f64(0.001);
        record(s, 0x0010, d.d);  // DELTA
    }
    record16(s, 0x005F, 1);  // SAVERECALC
    record16(s, 0x002A, 0);  // PRINTHEADERS
    record16(s, 0x002B, 0);  // PRINTGRIDLINES
    record16(s, 0x0082, 1);  // GRIDSET
    {
        Bytes gu;
        gu.zeros(8);
        record(s, 0x0080, gu.d);  // GUTS
    }
    {
        Bytes h;
        h.u16(0);
        h.u16(0x00FF);
        record(s, 0x0225, h.d);  // DEFAULTROWHEIGHT
    }
    record16(s, 0x0081, 0x04C1);  // WSBOOL
    record(s, 0x0014, {});        // HEADER: none
    record(s, 0x0015, sheet.footer.isEmpty() ? QByteArray() : unicodeString(sheet.footer.left(255), false));
    record16(s, 0x0083, 0);  // HCENTER
    record16(s, 0x0084, 0);  // VCENTER
    const quint32 defColWidthPos = sheetStart + quint32(s.size());
    record16(s, 0x0055, 8);  // DEFCOLWIDTH
    for (int c = 0; c < cols; ++c) {
        const int chars = std::clamp(width[size_t(c)] + 2, 6, 120);
        Bytes ci;
        ci.u16(quint16(c));
        ci.u16(quint16(c));
        ci.u16(quint16(chars * 256));
        ci.u16(kXfDefault);
        ci.u16(0);
        ci.u16(0);
        record(s, 0x007D, ci.d);  // COLINFO
    }
    {
        Bytes dim;
        dim.u32(0);
        dim.u32(quint32(rowCount));
        dim.u16(0);
        dim.u16(quint16(cols));
        dim.u16(0);
        record(s, 0x0200, dim.d);  // DIMENSION
    }
    std::vector<quint32> dbcells;
    for (int b = 0; b < blocks; ++b) {
        const int r0 = b * 32;
        const int r1 = std::min(rowCount, r0 + 32);
        const int firstRowPos = s.size();
        for (int r = r0; r < r1; ++r) {
            Bytes row;
            row.u16(quint16(r));
            row.u16(quint16(rowSpan[size_t(r)].first));
            row.u16(quint16(rowSpan[size_t(r)].second));
            row.u16(0x00FF);
            row.u16(0);
            row.u16(0);
            row.u16(0x0100);
            row.u16(kXfDefault);
            record(s, 0x0208, row.d);
        }
        const int afterFirstRow = firstRowPos + 20;
        Bytes offsets;
        int previous = afterFirstRow;
        for (int r = r0; r < r1; ++r) {
            const int at = s.size();
            if (rowCells[size_t(r)].isEmpty()) {
                offsets.u16(0);
                continue;
            }
            offsets.u16(quint16(at - previous));
            previous = at;
            s += rowCells[size_t(r)];
            rowCells[size_t(r)].clear();
        }
        dbcells.push_back(sheetStart + quint32(s.size()));
        Bytes db;
        db.u32(quint32(s.size() - firstRowPos));
        db.d += offsets.d;
        record(s, 0x00D7, db.d);  // DBCELL
    }
    {
        Bytes w;
        w.u16(0x06B6 | (sheet.rightToLeft ? 0x0040 : 0));
        w.u16(0);
        w.u16(0);
        w.u16(0x0040);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        record(s, 0x023E, w.d);  // WINDOW2
    }
    record(s, 0x000A, {});

    {
        Bytes ix;
        ix.u32(0);
        ix.u32(0);
        ix.u32(quint32(rowCount));
        ix.u32(defColWidthPos);
        for (quint32 p : dbcells)
            ix.u32(p);
        std::memcpy(s.data() + indexPos + 4, ix.d.constData(), size_t(ix.d.size()));
    }
    return g + s;
}

QByteArray buildCompoundFile(const QByteArray& streamIn, const QString& streamName)
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    constexpr int kSector = 512;
    QByteArray stream = streamIn;
    if (stream.size() < 4096)
        stream.append(4096 - stream.size(), '\0');
    const quint32 dataSectors = quint32((stream.size() + kSector - 1) / kSector);
    stream.append(int(dataSectors) * kSector - stream.size(), '\0');

    // FAT and DIFAT sectors cover themselves too: grow until stable.
    quint32 fat = 1, difat = 0;
    for (;;) {
        const quint32 total = dataSectors + 1 + fat + difat;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    const quint32 dirSector = dataSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fat;

    Bytes h;
    h.d.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.zeros(16);
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9);
    h.u16(6);
    h.zeros(6);
    h.u32(0);  // directory sectors: always 0 in version 3
    h.u32(fat);
    h.u32(dirSector);
    h.u32(0);
    h.u32(4096);
    h.u32(kEnd);
    h.u32(0);
    h.u32(difat ? firstDifat : kEnd);
    h.u32(difat);
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fat ? firstFat + i : kFree);

    Bytes dir;
    auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        const int at = dir.d.size();
        const QString n = name.left(31);
        for (QChar c : n)
            dir.u16(c.unicode());
        dir.zeros(64 - 2 * n.size());
        dir.u16(quint16(n.isEmpty() ? 0 : 2 * (n.size() + 1)));
        dir.u8(type);
        dir.u8(type ? 1 : 0);  // black
        dir.u32(kFree);
        dir.u32(kFree);
        dir.u32(child);
        dir.zeros(16 + 4 + 16);
        dir.u32(start);
        dir.u32(size);
        dir.u32(0);
        Q_ASSERT(dir.d.size() - at == 128);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    entry(streamName, 2, kFree, 0, quint32(streamIn.size() < 4096 ? 4096 : streamIn.size()));
    entry(QString(), 0, kFree, 0, 0);
    entry(QString(), 0, kFree, 0, 0);

    Bytes fatBytes;
    for (quint32 i = 0; i < dataSectors; ++i)
        fatBytes.u32(i + 1 < dataSectors ? i + 1 : kEnd);
    fatBytes.u32(kEnd);  // directory
    for (quint32 i = 0; i < fat; ++i)
        fatBytes.u32(kFatSect);
    for (quint32 i = 0; i < difat; ++i)
        fatBytes.u32(kDifSect);
    while (fatBytes.d.size() < int(fat) * kSector)
        fatBytes.u32(kFree);

    Bytes difatBytes;
    for (quint32 d = 0; d < difat; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 i = 109 + d * 127 + k;
            difatBytes.u32(i < fat ? firstFat + i : kFree);
        }
        difatBytes.u32(d + 1 < difat ? firstDifat + d + 1 : kEnd);
    }

    QByteArray out;
    out.reserve(kSector * int(1 + dataSectors + 1 + fat + difat));
    out += h.d;
    out += stream;
    out += dir.d;
    out += fatBytes.d;
    out += difatBytes.d;
    return out;
}

QByteArray buildXls(const XlsSheet& sheet) { return buildCompoundFile(buildWorkbookStream(sheet)); }

Result saveXls(const QString& path, const XlsSheet& sheet)
{
    if (int(sheet.rows.size()) + 1 > kXlsMaxRows)
        return Result::failure(
            QStringLiteral("یک برگه اکسل بیش از %1 ردیف نمی‌گیرد.").arg(kXlsMaxRows));
    return savefile::write(path, buildXls(sheet));
}

}  // namespace exchange
