/*
 * Reads the first sheet that an .xls or .xlsx workbook lists, keeping only the first `columns`
 * columns and the rows up to `lastRow`, and hands each kept row to `SheetData::sink` or collects
 * row 1 as headings and the other non-empty rows. readHere picks the format from the file's first
 * bytes: readXls walks BIFF8 records through CompoundFile, RecordStream and RecordData, and
 * readXlsx streams zip parts through Zip, XmlGuard and an incremental QXmlStreamReader. Every
 * size, count and text is capped as it is read rather than trusted from the file. The public calls
 * normally run this in a separate reader program: there writeSheetForParent encodes rows as frames
 * on its output, and readFirstSheetRowsWith starts that program, decodes the frames with
 * FrameReader under a byte cap and a deadline, and reports any misbehaviour as a failure.
 */
#include "core/workbook/workbookreader.h"

#include "core/workbook/readerprocess.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <minizip/unzip.h>

namespace workbook {

namespace {

// Paths in messages use the system's separators, so on Windows they show backslashes.
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The user's text names the file, and `detail`, a short technical word such as "DIFAT" or "SST",
// follows on a second line.
QString damaged(const QString& path, const QString& detail)
{
    return QStringLiteral("پرونده «%1» خراب یا ناقص است و خوانده نشد.\n%2").arg(shown(path), detail);
}

// Besides the size caps, readFirstSheetRowsWith uses this for any failure of the reader process: a
// timeout, a crash or output no reader writes.
QString tooBig(const QString& path, const QString& detail)
{
    return QStringLiteral("این پرونده خراب است یا برای خواندن بیش از اندازه بزرگ است: «%1»\n%2")
        .arg(shown(path), detail);
}

// Returned both for an encrypted package stored inside a compound file and for a FILEPASS record
// in the BIFF globals.
QString passwordProtected(const QString& path)
{
    return QStringLiteral(
               "کارپوشه «%1» با گذرواژه قفل شده است. آن را در برنامه اکسل بدون گذرواژه ذخیره کنید و دوباره انتخاب کنید.")
        .arg(shown(path));
}

// "A" for the first column, "AA" after "Z", as Excel names them.
QString columnName(qint64 col)
{
    // Letters are bijective base 26: col 27 gives c = 28, whose digit 27 % 26 = 1 is 'B', then c =
    // 1 gives 'A', so "AB". Col 25 gives just "Z".
    QString name;
    // The 8-letter cap keeps a huge column number read from a damaged file from building a long
    // name.
    for (qint64 c = col + 1; c > 0 && name.size() < 8; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + char16_t((c - 1) % 26)));
    return name;
}

// A cell the file has but whose value cannot be worked out: reading on would
// give an empty or misplaced value, so the whole file is refused. `row` is
// 1-based; `col` 0-based, or < 0 when not even the position could be read
// (then `row` is the last one read before it).
QString badCell(const QString& path, const QString& sheet, qint64 row, qint64 col, const QString& detail)
{
    // With no column, the message places the cell just after `row`, the last row number that could
    // be read.
    const QString where = col >= 0 ? QStringLiteral("خانه ستون %1 از سطر %2").arg(columnName(col)).arg(row)
                                   : QStringLiteral("خانه‌ای پس از سطر %1").arg(row);
    return QStringLiteral(
               "پرونده «%1» خراب است و خوانده نشد: %2 در برگه «%3» را نمی‌توان خواند، پس هیچ داده‌ای از آن وارد نشد.\n%4")
        .arg(shown(path), where, sheet, detail);
}

// A row that comes again or before one already read: its values cannot be
// put in their places without guessing which copy is meant.
QString rowOutOfOrder(const QString& path, const QString& sheet, qint64 row, qint64 after)
{
    // The row numbers are repeated in English on the second line, as the detail of the other
    // messages is.
    return QStringLiteral(
               "پرونده «%1» خراب است و خوانده نشد: سطر %2 در برگه «%3» پس از سطر %4 آمده است (سطرها باید به "
               "ترتیب باشند)، پس هیچ داده‌ای از آن وارد نشد.\nrow %2 after row %4")
        .arg(shown(path), QString::number(row), sheet, QString::number(after));
}

// Trimmed text; "Null" counts as an empty cell.
QString cellText(const QString& raw)
{
    // Only the exact text "Null" after trimming is dropped. An empty result is returned as a null
    // QString, which is what keepRow and putText test to tell an empty cell.
    const QString t = raw.trimmed();
    if (t.isEmpty() || t == QLatin1String("Null"))
        return QString();
    return t;
}

// Excel's own limit for a cell's text.
constexpr int kMaxCellChars = 32767;
// All the text kept from one sheet; the largest template holds far less.
constexpr qint64 kMaxSheetChars = 32LL * 1024 * 1024;

// Sheet rows are 1-based here. With a sink, row 1 is passed even when blank, so the caller always
// sees a heading row; other rows go only when some cell holds text, and their cells are moved out.
void keepRow(SheetData* out, int sheetRow, QStringList& cells)
{
    if (out->sink) {
        if (sheetRow == 1 || std::any_of(cells.cbegin(), cells.cend(), [](const QString& c) { return !c.isNull(); }))
            out->sink({sheetRow, std::move(cells)});
        return;
    }
    // Without a sink, row 1 becomes the headings and later rows are copied into `rows` when any
    // cell is non-null.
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
//
// Our own BIFF8 reader: it streams the first worksheet only, keeps only the
// cells the import asks for and never sizes anything by what the file
// declares, so a small hostile file cannot make it allocate much.

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Checked against the file size before the whole file is read into memory.
constexpr qint64 kMaxXlsBytes = 128LL * 1024 * 1024;
// Shared by the .xls and .xlsx readers: more unique strings than this makes the file too big.
constexpr int kMaxSharedStrings = 2000000;

// Little-endian reads of raw bytes; callers make sure the bytes are there, within the padded file
// or a record part.
quint16 u16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 u32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

// The compound file around the Workbook stream.
class CompoundFile {
public:
    // open() must succeed before has() or stream(), which rely on the sector size, FAT and
    // directory it fills.
    explicit CompoundFile(QByteArray bytes) : m_b(std::move(bytes)) {}

    // Empty, or what is wrong with the file's structure.
    QString open()
    {
        // The fixed header is 512 bytes whatever the sector size.
        if (m_b.size() < 512)
            return QStringLiteral("compound file header");
        const uchar* h = data();
        // The sector shift at 0x1E gives 512-byte sectors for 9 and 4096-byte sectors for 12;
        // anything else is refused.
        const quint16 shift = u16(h + 0x1E);
        if (shift != 9 && shift != 12)
            return QStringLiteral("sector size");
        m_ss = qint64(1) << shift;
        // Mini sectors must be 64 bytes, the size stream() steps by when it walks the mini stream.
        if (u16(h + 0x20) != 6)
            return QStringLiteral("mini sector size");
        // Pad to whole sectors so a short last sector reads as zeros.
        const qint64 body = m_b.size() - m_ss;
        m_sectors = body <= 0 ? 0 : quint32((body + m_ss - 1) / m_ss);
        // After padding, every id below m_sectors can be read through sector() without running
        // past the buffer.
        m_b.append(QByteArray(int((m_sectors + 1) * m_ss - m_b.size()), '\0'));
        // Appending may have moved the buffer, so the header pointer is taken again.
        h = data();
        // Streams at least this long live in the regular FAT chain; shorter ones live in the mini
        // stream.
        m_cutoff = u32(h + 0x38);

        std::vector<quint32> fatSectors;
        const quint32 fatCount = u32(h + 0x2C);
        // More FAT sectors than the file has is refused before any list is filled from that count.
        if (fatCount > m_sectors)
            return QStringLiteral("FAT size");
        // The header itself holds the first 109 FAT sector ids at 0x4C.
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(h + 0x4C + 4 * i));
        // Further ids sit in a chain of DIFAT sectors, each holding m_ss / 4 − 1 ids with the next
        // DIFAT sector's id in its last four bytes.
        quint32 difat = u32(h + 0x44);
        for (quint32 guard = 0; fatSectors.size() < fatCount; ++guard) {
            // The guard counts steps, so a DIFAT chain that loops ends as damage once it has taken
            // more steps than there are sectors.
            if (difat >= m_sectors || guard > m_sectors)
                return QStringLiteral("DIFAT");
            const uchar* s = sector(difat);
            for (qint64 k = 0; k < m_ss / 4 - 1 && fatSectors.size() < fatCount; ++k)
                fatSectors.push_back(u32(s + 4 * k));
            difat = u32(s + m_ss - 4);
        }
        // Each FAT sector adds m_ss / 4 entries; entry n is the sector that follows sector n in
        // its chain.
        for (quint32 id : fatSectors) {
            if (id >= m_sectors)
                return QStringLiteral("FAT sector");
            const uchar* s = sector(id);
            for (qint64 k = 0; k < m_ss / 4; ++k)
                m_fat.push_back(u32(s + 4 * k));
        }

        QByteArray dir;
        // The directory is read as its whole chain, its start sector being at 0x30.
        if (!chainBytes(u32(h + 0x30), m_fat, m_ss, -1, &dir))
            return QStringLiteral("directory chain");
        // Entries are 128 bytes; a trailing partial entry is ignored.
        for (qint64 at = 0; at + 128 <= dir.size(); at += 128) {
            const uchar* e = reinterpret_cast<const uchar*>(dir.constData()) + at;
            Entry entry;
            // The stored name length counts bytes including the terminating null, capped at 64:
            // "Workbook" is stored as 18 bytes, giving 18 / 2 − 1 = 8 characters.
            const int nameBytes = std::min<int>(u16(e + 64), 64);
            entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), std::max(0, nameBytes / 2 - 1));
            // find() looks for type 2 (a stream) and the root entry checked below must be type 5.
            entry.type = e[66];
            entry.start = u32(e + 116);
            // Files with 512-byte sectors use only the low 32 bits of the size; 4096-byte sector
            // files use all 64.
            entry.size = m_ss == 512 ? u32(e + 120) : quint64(u32(e + 120)) | quint64(u32(e + 124)) << 32;
            m_dir.push_back(entry);
        }
        // The first entry must be the root, whose chain holds the mini stream that stream() reads
        // for small streams.
        if (m_dir.empty() || m_dir.front().type != 5)
            return QStringLiteral("root entry");
        return QString();
    }

    // Matches stream entries only, ignoring case.
    bool has(const QString& name) const { return find(name) != nullptr; }

    // The named stream; empty string or what is wrong.
    QString stream(const QString& name, QByteArray* out)
    {
        // The first stream entry with the name wins.
        const Entry* e = find(name);
        if (!e)
            return QStringLiteral("no %1 stream").arg(name);
        // A stream longer than the whole file is refused before any chain is followed, so the size
        // read from the file cannot drive a large allocation.
        if (e->size > quint64(m_b.size()))
            return QStringLiteral("%1 stream size").arg(name);
        if (e->size >= m_cutoff) {
            if (!chainBytes(e->start, m_fat, m_ss, qint64(e->size), out))
                return QStringLiteral("%1 stream chain").arg(name);
            return QString();
        }
        // Small streams live in the mini stream, itself a stream of the root.
        const Entry& root = m_dir.front();
        // The root's chain is read whole as the mini stream, and the mini FAT chain starting at
        // header offset 0x3C gives the links between 64-byte mini sectors.
        QByteArray mini, miniFatBytes;
        if (root.size > quint64(m_b.size()) || !chainBytes(root.start, m_fat, m_ss, qint64(root.size), &mini))
            return QStringLiteral("mini stream");
        if (!chainBytes(u32(data() + 0x3C), m_fat, m_ss, -1, &miniFatBytes))
            return QStringLiteral("mini FAT");
        std::vector<quint32> miniFat;
        for (qint64 k = 0; k + 4 <= miniFatBytes.size(); k += 4)
            miniFat.push_back(u32(reinterpret_cast<const uchar*>(miniFatBytes.constData()) + k));
        quint32 id = e->start;
        out->clear();
        // The guard ends a looping mini chain once it has taken more steps than the mini FAT has
        // entries.
        for (size_t guard = 0; quint64(out->size()) < e->size; ++guard) {
            // Each mini sector id must have a FAT entry and lie wholly inside the mini stream read
            // above.
            if (id >= miniFat.size() || guard > miniFat.size() || (qint64(id) + 1) * 64 > mini.size())
                return QStringLiteral("%1 mini chain").arg(name);
            out->append(mini.constData() + qint64(id) * 64, 64);
            id = miniFat[id];
        }
        // The last mini sector is cut back to the stream's declared size.
        out->truncate(qint64(e->size));
        return QString();
    }

private:
    // One directory entry: the UTF-16 name, the entry type, the first sector of its chain and its
    // size in bytes.
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = kEndOfChain;
        quint64 size = 0;
    };

    const uchar* data() const { return reinterpret_cast<const uchar*>(m_b.constData()); }
    // No bounds check here: callers pass only ids already checked against m_sectors, and the
    // padding keeps such sectors inside m_b.
    const uchar* sector(quint32 id) const { return data() + (qint64(id) + 1) * m_ss; }

    // A linear search; directories are a few entries per sector, so there is no index.
    const Entry* find(const QString& name) const
    {
        for (const Entry& e : m_dir)
            if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

    // Bytes of the chain from `start`; `size` < 0 takes the whole chain.
    bool chainBytes(quint32 start, const std::vector<quint32>& table, qint64 unit, qint64 size, QByteArray* out) const
    {
        // Follows `table` from `start` until the end-of-chain mark or until `size` bytes are
        // gathered, a whole sector at a time. With size 1000 and 512-byte sectors, two sectors
        // (1024 bytes) are read and cut to 1000.
        out->clear();
        quint32 id = start;
        for (size_t guard = 0; id != kEndOfChain && (size < 0 || out->size() < size); ++guard) {
            // Free or other special ids fail the `id >= m_sectors` test; the guard turns a looping
            // chain into a failure after table.size() steps.
            if (id >= m_sectors || id >= table.size() || guard > table.size())
                return false;
            out->append(reinterpret_cast<const char*>(sector(id)), int(unit));
            id = table[id];
        }
        if (size >= 0) {
            // A chain that ends before `size` bytes is a failure rather than a short stream.
            if (out->size() < size)
                return false;
            out->truncate(size);
        }
        return true;
    }

    // The whole file, padded to whole sectors by open().
    QByteArray m_b;
    qint64 m_ss = 512;
    // The number of sectors after the header, the bound for every sector id.
    quint32 m_sectors = 0;
    quint32 m_cutoff = 4096;
    // m_fat gives each sector's successor; m_dir holds the directory entries in file order, the
    // root first.
    std::vector<quint32> m_fat;
    std::vector<Entry> m_dir;
};

// The bytes of one record and of the CONTINUE records after it, read as one
// run; a string's characters that go on in a CONTINUE start with a fresh
// option byte saying whether they are one or two bytes each.
class RecordData {
public:
    // Parts point into the stream's bytes and are not copied, so that QByteArray must outlive this
    // object.
    void add(const uchar* p, int n) { m_parts.push_back({p, n}); }

    // Integers are read across CONTINUE boundaries as plain bytes; only chars() treats a new part
    // as starting with a fresh option byte.
    bool byte(quint8* v)
    {
        if (!settle())
            return false;
        *v = m_parts[m_part].p[m_at++];
        return true;
    }
    bool u16v(quint16* v)
    {
        quint8 a, b;
        if (!byte(&a) || !byte(&b))
            return false;
        *v = quint16(a | b << 8);
        return true;
    }
    bool u32v(quint32* v)
    {
        quint16 a, b;
        if (!u16v(&a) || !u16v(&b))
            return false;
        *v = quint32(a) | quint32(b) << 16;
        return true;
    }
    // Moves forward across parts; false when fewer than `n` bytes remain in all of them.
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            const qint64 take = std::min<qint64>(n, m_parts[m_part].n - m_at);
            m_at += int(take);
            n -= take;
        }
        return true;
    }
    // Moves past exhausted parts, so a record whose remaining parts are empty counts as ended.
    bool atEnd() { return !settle(); }

    // `count` characters, of which the first `keep` are kept.
    bool chars(int count, bool high, int keep, QString* out)
    {
        // The characters are consumed whether kept or not, so the reader stays in step with the
        // record for what follows the string.
        while (count > 0) {
            if (m_part >= m_parts.size())
                return false;
            // When a part runs out mid-string, the next non-empty part starts with an option byte
            // whose bit 0 sets the character width from there on.
            if (m_at >= m_parts[m_part].n) {
                if (++m_part >= m_parts.size())
                    return false;
                m_at = 0;
                if (m_parts[m_part].n == 0)
                    continue;
                high = m_parts[m_part].p[m_at++] & 1;
                continue;
            }
            const Part& part = m_parts[m_part];
            const int width = high ? 2 : 1;
            // With two-byte characters and 7 bytes left in a part, 3 characters are taken and the
            // odd byte remains; the next round finds take == 0 and fails.
            const int take = std::min(count, (part.n - m_at) / width);
            if (take == 0)
                return false;  // half a character at the end of a record
            // Only enough characters to bring `out` up to `keep` are appended; the rest of this
            // run is skipped.
            const int kept = std::clamp(keep - int(out->size()), 0, take);
            const uchar* p = part.p + m_at;
            // One-byte characters are the low bytes of UTF-16 code units, so reading them as
            // Latin-1 gives the same characters.
            if (high)
                out->append(QStringView(reinterpret_cast<const char16_t*>(p), kept));
            else
                out->append(QLatin1String(reinterpret_cast<const char*>(p), kept));
            m_at += take * width;
            count -= take;
        }
        return true;
    }

    // A unicode string: 8- or 16-bit length, option byte, rich-text runs and
    // phonetic data skipped. Texts longer than Excel allows are cut.
    bool string(bool longLength, QString* out)
    {
        quint16 cch = 0;
        quint8 flags = 0, short8 = 0;
        if (longLength ? !u16v(&cch) : !byte(&short8))
            return false;
        if (!longLength)
            cch = short8;
        if (!byte(&flags))
            return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !u16v(&runs))
            return false;
        if ((flags & 0x04) && !u32v(&ext))
            return false;
        out->clear();
        return chars(cch, flags & 1, kMaxCellChars, out) && skip(qint64(runs) * 4 + ext);
    }

private:
    // Moves past finished parts; false at the end of all of them.
    bool settle()
    {
        // Empty parts are stepped over, so a zero-length CONTINUE record does not end the data
        // early.
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].n) {
            ++m_part;
            m_at = 0;
        }
        return m_part < m_parts.size();
    }

    // A slice of one record's body: start pointer and length in bytes.
    struct Part {
        const uchar* p;
        int n;
    };
    std::vector<Part> m_parts;
    // m_part is the part being read and m_at the offset within it.
    size_t m_part = 0;
    int m_at = 0;
};

// BIFF8 record ids; only these are interpreted, every other record is passed over.
enum BiffRecord : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kContinue = 0x003C,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kFormula = 0x0006,
    kString = 0x0207,
    kBoolErr = 0x0205,
};

// Holds a reference to the stream bytes, which must outlive it; `at` is the byte offset of the
// next record and may come from a BOUNDSHEET position.
class RecordStream {
public:
    explicit RecordStream(const QByteArray& s, qint64 at = 0) : m_s(s), m_at(at) {}

    // The next record with its CONTINUE records; false at the end.
    bool next(quint16* id, RecordData* rec)
    {
        *rec = RecordData();
        // A negative or too-large start offset simply gives no records.
        if (m_at < 0 || m_at + 4 > m_s.size())
            return false;
        *id = u16(at(m_at));
        bool first = true;
        while (m_at + 4 <= m_s.size()) {
            const quint16 rid = u16(at(m_at));
            const int len = u16(at(m_at + 2));
            // Only CONTINUE records after the first are gathered into the same RecordData; any
            // other id ends the record.
            if (!first && rid != kContinue)
                break;
            // A record running past the stream sets the broken flag and looks like the end; only
            // the sheet loop checks broken() afterwards.
            if (m_at + 4 + len > m_s.size()) {
                m_broken = true;
                return false;
            }
            rec->add(at(m_at + 4), len);
            m_at += 4 + len;
            first = false;
        }
        return true;
    }
    // Whether the last next() met a record longer than what is left.
    bool broken() const { return m_broken; }

private:
    const uchar* at(qint64 i) const { return reinterpret_cast<const uchar*>(m_s.constData()) + i; }
    const QByteArray& m_s;
    qint64 m_at;
    bool m_broken = false;
};

// Bit 1 set means a 30-bit signed integer in the upper bits: rk 403 shifts to 100 and, with bit 0
// set, is divided by 100, giving 1. Otherwise the upper 30 bits are the top of a double whose low
// 32 bits are zero, so 0x3FF00000 gives 1.0.
double rkNumber(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

// How a number is shown: as a plain number, a date, a date with time, or a time.
enum class DateKind { None, Date, DateTime, Time };

// What a number format shows: the letters outside quotes and brackets.
DateKind formatKind(const QString& format)
{
    // Quoted text, the character after \, _ or *, and anything in [...] such as a colour or
    // condition are skipped. So "[Red]0.00" is a plain number and a format whose only d is inside
    // quotes is too.
    bool date = false, time = false, quoted = false, bracket = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i).toLower();
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (bracket)
            continue;
        else if (c == u'd' || c == u'y' || c == u'm')
            date = true;
        else if (c == u'h' || c == u's')
            time = true;
    }
    // Both kinds of letter give a date with time; d, y or m alone give a date; h or s alone give a
    // time.
    if (date && time)
        return DateKind::DateTime;
    return date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

// Built-in number format ids that Excel predefines as date, date-time or time formats; these ids
// are never looked up in the file's FORMAT records.
DateKind builtInKind(int fmt)
{
    if ((fmt >= 14 && fmt <= 17) || fmt == 27 || (fmt >= 30 && fmt <= 31) || (fmt >= 34 && fmt <= 36) ||
        (fmt >= 50 && fmt <= 58))
        return DateKind::Date;
    if (fmt == 22)
        return DateKind::DateTime;
    if ((fmt >= 18 && fmt <= 21) || fmt == 32 || fmt == 33 || (fmt >= 45 && fmt <= 47))
        return DateKind::Time;
    return DateKind::None;
}

QString dateText(double serial, DateKind kind, bool base1904)
{
    // Non-finite, negative and out-of-range serials are shown as plain numbers.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465)  // 9999-12-31
        return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    // The fraction of the day is rounded to whole seconds; when it rounds to 86400, as 0.999999999
    // does, the day moves on and the time becomes 00:00:00.
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // The 1904 system counts from 1904-01-01; the usual system counts from the epoch that Excel's
    // day numbers use.
    const QDate d = base1904 ? QDate(1904, 1, 1).addDays(days) : QDate(1899, 12, 30).addDays(days);
    const QTime t = QTime(0, 0).addSecs(int(seconds));
    switch (kind) {
    case DateKind::Date:
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    case DateKind::DateTime:
        return d.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss"));
    case DateKind::Time:
        return t.toString(QStringLiteral("HH:mm:ss"));
    case DateKind::None:
        break;
    }
    // A serial with no date kind is shown by numberText.
    return numberText(serial);
}

// Used both for a workbook whose stream is named "Book" and for a BOF whose version is not BIFF8.
QString oldFormat(const QString& path)
{
    return QStringLiteral(
               "کارپوشه «%1» با قالب قدیمی اکسل (پیش از اکسل ۹۷) ذخیره شده است. آن را در برنامه اکسل با قالب xls یا xlsx دوباره ذخیره کنید.")
        .arg(shown(path));
}

// Reads the whole file (capped), first the globals substream for date mode, formats, XF records,
// the first worksheet's offset and shared strings, then that worksheet's cell records. Nothing
// reaches `out` until the sheet has been read without a problem.
QString readXls(const QString& path, int columns, int lastRow, SheetData* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("پرونده «%1» باز نشد.\n%2").arg(shown(path), f.errorString());
    // The size is checked before readAll so a large file is never loaded.
    if (f.size() > kMaxXlsBytes)
        return tooBig(path, QStringLiteral("%1 bytes").arg(f.size()));
    CompoundFile cf(f.readAll());
    QString why = cf.open();
    if (!why.isEmpty())
        return damaged(path, why);
    // A password-encrypted newer workbook is stored as an encrypted package inside a compound
    // file.
    if (cf.has(QStringLiteral("EncryptedPackage")))
        return passwordProtected(path);
    if (!cf.has(QStringLiteral("Workbook")) && cf.has(QStringLiteral("Book")))
        return oldFormat(path);
    QByteArray wb;
    why = cf.stream(QStringLiteral("Workbook"), &wb);
    if (!why.isEmpty())
        return damaged(path, why);

    RecordStream globals(wb);
    quint16 id = 0;
    RecordData rec;
    if (!globals.next(&id, &rec) || id != kBof)
        return damaged(path, QStringLiteral("BOF"));
    quint16 version = 0;
    // Version 0x0600 marks BIFF8; earlier versions use layouts this reader does not handle.
    if (!rec.u16v(&version) || version != 0x0600)
        return oldFormat(path);

    // sst holds the shared strings, formats the custom number formats by index, and xfFormat the
    // number format index of each XF record in file order, which cell records refer to by
    // position.
    QStringList sst;
    qint64 totalChars = 0;
    QHash<int, QString> formats;
    std::vector<quint16> xfFormat;
    bool base1904 = false;
    // Stays −1 until a worksheet's BOUNDSHEET record is seen.
    qint64 sheetAt = -1;
    QString sheetName;
    while (globals.next(&id, &rec) && id != kEof) {
        switch (id) {
        case kFilePass:
            return passwordProtected(path);
        case kDateMode: {
            quint16 v = 0;
            // A DATEMODE value of 1 selects the 1904 date system; anything else, or a short
            // record, leaves the 1900 system.
            base1904 = rec.u16v(&v) && v == 1;
            break;
        }
        case kFormat: {
            quint16 ix = 0;
            QString text;
            if (rec.u16v(&ix) && rec.string(true, &text))
                formats.insert(ix, text);
            break;
        }
        case kXf: {
            quint16 font = 0, fmt = 0;
            // The XF list is capped at 65536 entries, the most that a 16-bit XF index in a cell
            // record can reach.
            if (rec.u16v(&font) && rec.u16v(&fmt) && xfFormat.size() < 65536)
                xfFormat.push_back(fmt);
            break;
        }
        case kBoundSheet: {
            quint32 pos = 0;
            quint8 state = 0, type = 0;
            // Only the first BOUNDSHEET of type 0 (a worksheet) is taken; its visibility byte is
            // read but not tested, so a hidden first worksheet is still the one read.
            if (sheetAt < 0 && rec.u32v(&pos) && rec.byte(&state) && rec.byte(&type) && type == 0) {
                sheetAt = pos;
                if (!rec.string(false, &sheetName))
                    sheetName.clear();
            }
            break;
        }
        case kSst: {
            quint32 total = 0, unique = 0;
            if (!rec.u32v(&total) || !rec.u32v(&unique))
                return damaged(path, QStringLiteral("SST"));
            // Strings are read until the unique count is reached or the record ends; the count
            // from the file is never used to reserve space.
            while (quint32(sst.size()) < unique && !rec.atEnd()) {
                QString s;
                if (!rec.string(true, &s))
                    return damaged(path, QStringLiteral("SST string %1").arg(sst.size()));
                totalChars += s.size();
                // Two caps: the number of strings and their total characters, both checked after
                // each string.
                if (sst.size() >= kMaxSharedStrings || totalChars > kMaxSheetChars)
                    return tooBig(path, QStringLiteral("shared strings"));
                sst.append(s);
            }
            break;
        }
        default:
            break;
        }
    }
    if (sheetAt < 0)
        return QStringLiteral("کارپوشه «%1» هیچ برگه‌ای ندارد.").arg(shown(path));

    // An XF index beyond the list counts as a plain number; a built-in date id wins over a custom
    // format with the same index.
    auto kindOf = [&](quint16 xf) {
        if (xf >= xfFormat.size())
            return DateKind::None;
        const quint16 fmt = xfFormat[xf];
        const DateKind k = builtInKind(fmt);
        if (k != DateKind::None || !formats.contains(fmt))
            return k;
        return formatKind(formats.value(fmt));
    };

    // Cells by row, only those the import reads.
    std::map<int, QStringList> rows;
    qint64 keptChars = 0;
    bool overflow = false;
    auto put = [&](quint16 row, quint16 col, const QString& text) {
        // `row` is 0-based here, so lastRow 50 keeps records for rows 0 to 49, which are sheet
        // rows 1 to 50.
        if (int(row) >= lastRow || int(col) >= columns)
            return;
        QStringList& cells = rows[row];
        // A row is made with `columns` null cells the first time any of its kept cells appears.
        if (cells.isEmpty())
            for (int i = 0; i < columns; ++i)
                cells << QString();
        // The count follows replacements too, counting the untrimmed text; once over the cap, the
        // flag ends the record loop at its next turn.
        keptChars += text.size() - cells[col].size();
        overflow = overflow || keptChars > kMaxSheetChars;
        cells[col] = cellText(text);
    };
    auto number = [&](quint16 xf, double v) {
        const DateKind k = kindOf(xf);
        return k == DateKind::None ? numberText(v) : dateText(v, k, base1904);
    };

    // The sheet's records are read from the BOUNDSHEET offset in the same Workbook stream.
    RecordStream sheet(wb, sheetAt);
    if (!sheet.next(&id, &rec) || id != kBof)
        return damaged(path, QStringLiteral("sheet BOF"));
    if (sheetName.isEmpty())
        sheetName = QStringLiteral("Sheet1");
    // A cell record that cannot be read whole, or that names a place no
    // sheet has, stops the reading.
    auto bad = [&](qint64 row0, qint64 col0, const QString& detail) {
        return badCell(path, sheetName, row0 + 1, col0, detail);
    };
    const QString shortRecord = QStringLiteral("cell record 0x%1 cut short");
    // BIFF8 sheets have 256 columns; a cell record naming a later one is damage.
    constexpr int kXlsColumns = 256;
    // The last row number read, used to place a message when a record is too short to give its own
    // row.
    qint64 lastRowSeen = 0;
    // A formula's text result comes in the STRING record after it.
    int formulaRow = -1, formulaCol = -1;
    while (!overflow && sheet.next(&id, &rec) && id != kEof) {
        // A BOF inside the sheet is refused as damage rather than followed.
        if (id == kBof)
            return damaged(path, QStringLiteral("nested BOF"));
        quint16 row = 0, col = 0, xf = 0;
        // MULRK is left out because its layout differs: row and first column, then pairs, then the
        // last column, and no single XF.
        const bool isCell = id == kLabelSst || id == kLabel || id == kRString || id == kNumber || id == kRk ||
                            id == kFormula || id == kBoolErr;
        const QString cutShort = shortRecord.arg(id, 4, 16, QLatin1Char('0'));
        if (isCell) {
            if (!(rec.u16v(&row) && rec.u16v(&col) && rec.u16v(&xf)))
                return bad(lastRowSeen, -1, cutShort);
            // Checked before the cell is kept, so a bad column refuses the file even beyond
            // `columns`.
            if (col >= kXlsColumns)
                return bad(row, col, QStringLiteral("column %1 of at most %2").arg(col + 1).arg(kXlsColumns));
            lastRowSeen = row;
        }
        if (id != kString)
            formulaRow = -1;
        switch (id) {
        case kLabelSst: {
            quint32 ix = 0;
            if (!rec.u32v(&ix))
                return bad(row, col, cutShort);
            // An index past the shared strings refuses the file even in columns that are not kept.
            if (ix >= quint32(sst.size()))
                return bad(row, col, QStringLiteral("shared string %1 of %2").arg(qint64(ix) + 1).arg(sst.size()));
            put(row, col, sst.at(int(ix)));
            break;
        }
        case kLabel:
        // RSTRING's formatting runs after the string are left unread.
        case kRString: {
            QString s;
            if (!rec.string(true, &s))
                return bad(row, col, cutShort);
            put(row, col, s);
            break;
        }
        case kNumber: {
            quint32 lo = 0, hi = 0;
            if (!(rec.u32v(&lo) && rec.u32v(&hi)))
                return bad(row, col, cutShort);
            // The 8 bytes are the IEEE double, low word first.
            const quint64 bits = quint64(hi) << 32 | lo;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            put(row, col, number(xf, v));
            break;
        }
        case kRk: {
            quint32 rk = 0;
            if (!rec.u32v(&rk))
                return bad(row, col, cutShort);
            put(row, col, number(xf, rkNumber(rk)));
            break;
        }
        case kMulRk: {
            // row, first column, then (xf, rk) pairs and the last column.
            quint16 r = 0, first = 0;
            // The record is row, first column, then 6-byte (XF, RK) pairs, then the last column.
            if (!rec.u16v(&r) || !rec.u16v(&first))
                return bad(lastRowSeen, -1, cutShort);
            lastRowSeen = r;
            std::vector<std::pair<quint16, quint32>> values;
            quint16 last = 0;
            for (;;) {
                quint16 cxf = 0;
                quint32 rk = 0;
                if (!rec.u16v(&cxf))
                    return bad(r, first, cutShort);
                // When a 16-bit value is read but no 32-bit RK follows, that value was the
                // last-column field and the pairs are done.
                if (!rec.u32v(&rk)) {
                    last = cxf;  // that was the last column
                    break;
                }
                if (values.size() >= kXlsColumns)
                    return bad(r, first, cutShort);
                values.emplace_back(cxf, rk);
            }
            // The pairs must fill exactly first..last: first 2 with three pairs needs last 4, and
            // no bytes may follow.
            if (values.empty() || !rec.atEnd() || last != first + values.size() - 1)
                return bad(r, first, cutShort);
            if (last >= kXlsColumns)
                return bad(r, last, QStringLiteral("column %1 of at most %2").arg(last + 1).arg(kXlsColumns));
            for (size_t i = 0; i < values.size(); ++i)
                put(r, quint16(first + i), number(values[i].first, rkNumber(values[i].second)));
            break;
        }
        case kFormula: {
            // The 8-byte result: when bytes 6 and 7 are both 0xFF it is not a double, and byte 0
            // tells its kind: 0 text, 1 boolean, anything else nothing is kept.
            quint8 res[8] = {};
            bool ok = true;
            for (quint8& b : res)
                ok = ok && rec.byte(&b);
            if (!ok)
                return bad(row, col, cutShort);
            if (res[6] != 0xFF || res[7] != 0xFF) {
                double v;
                std::memcpy(&v, res, sizeof v);
                put(row, col, number(xf, v));
            } else if (res[0] == 0) {
                // The text result is taken from the STRING record expected next.
                formulaRow = row;
                formulaCol = col;
            } else if (res[0] == 1) {
                // A boolean result is shown as "0" or "1".
                put(row, col, QString::number(res[2]));
            }
            break;
        }
        case kString: {
            QString s;
            // A STRING record not directly after a text formula is passed over.
            if (formulaRow >= 0) {
                if (!rec.string(true, &s))
                    return bad(formulaRow, formulaCol, cutShort);
                put(quint16(formulaRow), quint16(formulaCol), s);
            }
            formulaRow = -1;
            break;
        }
        case kBoolErr: {
            quint8 value = 0, isError = 0;
            if (!(rec.byte(&value) && rec.byte(&isError)))
                return bad(row, col, cutShort);
            // Error values give an empty cell; booleans are "0" or "1".
            if (!isError)
                put(row, col, QString::number(value));
            break;
        }
        default:
            break;
        }
    }
    // Any cap passed while reading refuses the whole sheet, so no partial rows are kept.
    if (overflow)
        return tooBig(path, QStringLiteral("cells"));
    // A record cut short by the end of the stream only ends the loop, so it is reported here.
    if (sheet.broken())
        return bad(lastRowSeen, -1, QStringLiteral("record longer than the sheet"));
    // Rows are given in rising order, turned back into 1-based sheet rows.
    for (auto& [row, cells] : rows)
        keepRow(out, row + 1, cells);
    return QString();
}

// ---------------------------------------------------------------- .xlsx

constexpr qint64 kMaxPartBytes = 16LL * 1024 * 1024;    // workbook and relationships
// Counted in unpacked bytes, so a small zip that expands hugely is stopped as it is read.
constexpr qint64 kMaxSheetBytes = 256LL * 1024 * 1024;  // sheet and shared strings, read as streams
// Cells in one row, including those beyond the kept columns.
constexpr int kMaxCellsInRow = 16384;                   // Excel's column count

// Names the part, the XML reader's error and the line where it happened.
QString xmlProblem(const QString& part, const QXmlStreamReader& x)
{
    return QStringLiteral("بخش %1: %2 (line %3)").arg(part, x.errorString()).arg(x.lineNumber());
}

// The XML parser keeps a whole run of character data in memory before
// handing it over, so runs longer than any cell may hold are cut here, in
// the bytes, before it sees them; a tag longer than any sane one is refused.
class XmlGuard {
public:
    // Copies `in` to `out`, keeping state between calls so a tag or text run split across chunks
    // is measured as one. Returns false once a tag passes kMaxTagBytes.
    bool feed(const QByteArray& in, QByteArray* out)
    {
        out->clear();
        out->reserve(in.size());
        for (const char c : in) {
            if (m_inTag) {
                // Quotes are tracked so a '>' inside an attribute value does not end the tag.
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    m_inTag = false;
                    m_run = 0;
                }
                // The tag's length includes its opening '<'.
                if (++m_run > kMaxTagBytes)
                    return false;
                out->append(c);
                continue;
            }
            // A new tag ends any dropping, so the text of the next element is read again from its
            // start.
            if (c == '<') {
                m_inTag = true;
                m_dropping = m_entity = false;
                m_run = 1;
                out->append(c);
                continue;
            }
            if (m_dropping)
                continue;
            // Cut on a character boundary and outside an entity reference.
            if (++m_run > kMaxRunBytes && (uchar(c) & 0xC0) != 0x80 && (!m_entity || m_run > kMaxRunBytes + 64)) {
                m_dropping = true;
                continue;
            }
            if (c == '&')
                m_entity = true;
            else if (c == ';')
                m_entity = false;
            out->append(c);
        }
        return true;
    }

private:
    static constexpr qint64 kMaxRunBytes = qint64(kMaxCellChars) * 8;  // "&#x6CC;" per character at worst
    static constexpr qint64 kMaxTagBytes = 1024 * 1024;
    // m_inTag marks bytes inside <...>, m_dropping the rest of an over-long text run, and m_entity
    // being between '&' and ';'.
    bool m_inTag = false, m_dropping = false, m_entity = false;
    char m_quote = 0;
    // The length of the current tag or text run in bytes.
    qint64 m_run = 0;
};

class Zip {
public:
    // minizip takes the name as UTF-8; its Windows build opens it with the wide functions.
    explicit Zip(const QString& path) : m_zip(unzOpen64(path.toUtf8().constData())) {}
    // The handle is closed once when the Zip goes away; a failed open leaves it null and ok()
    // false.
    ~Zip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    // Every other method expects ok() to be true.
    bool ok() const { return m_zip != nullptr; }
    // A part was larger than any workbook the program reads.
    bool tooBig() const { return m_tooBig; }
    // Case sensitivity 2 asks minizip for a match that ignores case; finding the entry also makes
    // it the current one that read() opens.
    bool has(const QString& name) { return unzLocateFile(m_zip, name.toUtf8().constData(), 2) == UNZ_OK; }

    // Feeds the entry's bytes to `sink` chunk by chunk; `sink` returns false
    // to stop early. Returns an empty string or the reason for failing.
    template <typename Sink> QString read(const QString& name, qint64 limit, Sink sink)
    {
        if (!has(name))
            return QStringLiteral("بخش %1 در پرونده نیست").arg(name);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return QStringLiteral("بخش %1 باز نشد").arg(name);
        std::vector<char> buf(64 * 1024);
        qint64 total = 0;
        QString problem;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buf.data(), unsigned(buf.size()));
            if (n < 0) {
                problem = QStringLiteral("بخش %1 خوانده نشد (zip %2)").arg(name).arg(n);
                break;
            }
            total += n;
            // The limit counts unpacked bytes; passing it sets a flag that stays set for this Zip,
            // which readXlsx tests to tell size from damage.
            if (total > limit) {
                m_tooBig = true;
                problem = QStringLiteral("بخش %1 بیش از اندازه بزرگ است").arg(name);
                break;
            }
            if (!sink(QByteArray::fromRawData(buf.data(), n), n == 0) || n == 0)
                break;
        }
        const int closed = unzCloseCurrentFile(m_zip);
        // A CRC mismatch reported on closing counts only when nothing else went wrong first.
        if (problem.isEmpty() && closed == UNZ_CRCERROR)
            problem = QStringLiteral("بخش %1 آسیب دیده است (CRC)").arg(name);
        return problem;
    }

    // Collects a whole small part, up to kMaxPartBytes.
    QString readAll(const QString& name, QByteArray* data)
    {
        return read(name, kMaxPartBytes, [&](const QByteArray& chunk, bool) {
            data->append(chunk.constData(), chunk.size());
            return true;
        });
    }

    // Streams a part through the guard into an incremental XML reader;
    // `handle` pulls tokens and returns false once it has what it needs.
    template <typename Handle> QString parse(const QString& name, QXmlStreamReader& x, Handle handle)
    {
        // `handle` runs after each chunk and once more at the end. Mid-stream the reader reports a
        // premature end while data is still to come; that is not a failure, but any other XML
        // error stops the reading.
        XmlGuard guard;
        QByteArray guarded;
        bool refused = false, stopped = false;
        QString problem = read(name, kMaxSheetBytes, [&](const QByteArray& chunk, bool last) {
            // The final empty chunk is not fed to the guard, only used to let `handle` see the end
            // of input.
            if (!last) {
                if (!guard.feed(chunk, &guarded)) {
                    refused = true;
                    return false;
                }
                x.addData(guarded);
            }
            if (!handle()) {
                stopped = true;
                return false;
            }
            if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return false;
            return !last;
        });
        // When the handle stopped on its own, any error state of the reader is not reported; the
        // handle's caller has its own reason.
        if (problem.isEmpty() && refused)
            problem = QStringLiteral("بخش %1: برچسبی بیش از اندازه بلند").arg(name);
        if (problem.isEmpty() && !stopped && x.hasError())
            problem = xmlProblem(name, x);
        return problem;
    }

private:
    unzFile m_zip;
    bool m_tooBig = false;
};

// Appends only up to kMaxCellChars in total: with 32760 characters held, 7 of 20 more are kept.
void appendCut(QString* text, QStringView more)
{
    const qsizetype room = kMaxCellChars - text->size();
    if (room > 0)
        text->append(more.left(room));
}

// "xl/worksheets/sheet1.xml" for the first sheet named by the workbook, and
// that sheet's name in *name.
QString firstSheetPart(Zip& zip, QString* problem, QString* name)
{
    // Used when the workbook's first sheet has no relationship id, or the relationships part is
    // missing or does not name it.
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray wb;
    *problem = zip.readAll(QStringLiteral("xl/workbook.xml"), &wb);
    if (!problem->isEmpty())
        return QString();
    QString rid;
    {
        QXmlStreamReader x(wb);
        while (!x.atEnd() && rid.isEmpty()) {
            // Only the first <sheet> element is looked at: its name is taken, and its id attribute
            // is matched by local name, so any namespace prefix is accepted.
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                *name = x.attributes().value(QLatin1String("name")).toString();
                if (rid.isEmpty())
                    break;
            }
        }
        // A damaged workbook part is an error, unlike damaged relationships, which only lead to
        // the fallback.
        if (x.hasError()) {
            *problem = xmlProblem(QStringLiteral("xl/workbook.xml"), x);
            return QString();
        }
    }
    QByteArray rels;
    if (rid.isEmpty() || !zip.readAll(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels).isEmpty())
        return fallback;
    QXmlStreamReader x(rels);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = x.attributes();
        if (a.value(QLatin1String("Id")) != rid)
            continue;
        // A target starting with '/' is from the zip root; others are relative to xl/. So
        // "worksheets/sheet3.xml" becomes "xl/worksheets/sheet3.xml", and cleanPath resolves any
        // "..".
        QString target = a.value(QLatin1String("Target")).toString();
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        return QDir::cleanPath(target);
    }
    return fallback;
}

QString readSharedStrings(Zip& zip, QStringList* strings)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    // A workbook with no shared strings part simply has none.
    if (!zip.has(part))
        return QString();
    QXmlStreamReader x;
    // The state sits outside the handle, so parsing picks up where it stopped when the next chunk
    // arrives.
    bool inSi = false, inT = false, full = false;
    int phonetic = 0;
    qint64 total = 0;
    QString s;
    // Text of the <t> elements of each <si>, leaving out phonetic runs.
    const QString problem = zip.parse(part, x, [&]() {
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("si")) {
                    inSi = true;
                    s.clear();
                } else if (x.name() == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (x.name() == QLatin1String("t")) {
                    inT = true;
                }
            } else if (tok == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("si") && inSi) {
                    inSi = false;
                    total += s.size();
                    // Both caps are checked as each string completes; "full" makes the caller
                    // report size rather than damage.
                    if (strings->size() >= kMaxSharedStrings || total > kMaxSheetChars) {
                        full = true;
                        return false;
                    }
                    strings->append(s);
                } else if (x.name() == QLatin1String("rPh")) {
                    --phonetic;
                } else if (x.name() == QLatin1String("t")) {
                    inT = false;
                }
            } else if (tok == QXmlStreamReader::Characters && inSi && inT && phonetic == 0) {
                appendCut(&s, x.text());
            }
        }
        return true;
    });
    return full ? QStringLiteral("too many shared strings") : problem;
}

// "BC12" -> column 54 (0-based), row 12; false when malformed.
bool parseRef(QStringView ref, int* col, int* row)
{
    int i = 0, c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        const char16_t u = ref[i].toUpper().unicode();
        // The column value is capped before it can overflow.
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

// Reads the first sheet's part as it is unpacked. Unlike .xls, rows are handed to `out` as each
// one ends, so with a sink some rows may already be given when a later problem refuses the file.
QString readXlsx(const QString& path, int columns, int lastRow, SheetData* out)
{
    Zip zip(path);
    // Anything minizip cannot open as a zip is reported as damage.
    if (!zip.ok())
        return damaged(path, QStringLiteral("zip"));
    QString problem, sheetName;
    const QString sheetPart = firstSheetPart(zip, &problem, &sheetName);
    if (sheetName.isEmpty())
        sheetName = QStringLiteral("Sheet1");
    // A workbook part over its cap is too big; other problems reading it are damage.
    if (!problem.isEmpty())
        return zip.tooBig() ? tooBig(path, problem) : damaged(path, problem);
    QStringList strings;
    problem = readSharedStrings(zip, &strings);
    // A shared strings part that passes its byte cap also counts as too big.
    if (problem == QLatin1String("too many shared strings") || zip.tooBig())
        return tooBig(path, problem);
    if (!problem.isEmpty())
        return damaged(path, problem);

    // The sheet may be large: parse it as it is unpacked and stop after lastRow.
    QXmlStreamReader x;
    // rowNo is the last 1-based row started, colNo the last 0-based column read in it (−1 before
    // the first), cellsInRow the cells seen in it.
    int rowNo = 0, colNo = -1, cellsInRow = 0;
    bool inRow = false, inCell = false, inValue = false, inInline = false, inT = false, done = false;
    bool crowded = false;
    QString cellProblem;  // a cell whose value or place cannot be worked out
    // Excel's own bounds: a cell beyond them was written by no spreadsheet.
    constexpr int kXlsxColumns = 16384, kXlsxRows = 1048576;
    int phonetic = 0;
    qint64 keptChars = 0;
    QString type, value, inlineText;
    QStringList cells;
    // Keeps the row only once: inRow is cleared here, and called both on </row> and when a new
    // <row> starts without the last one ending.
    auto finishRow = [&]() {
        if (inRow && rowNo >= 1 && rowNo <= lastRow)
            keepRow(out, rowNo, cells);
        inRow = false;
    };
    auto handle = [&]() {
        while (!x.atEnd() && !done) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                const auto n = x.name();
                // A row without r follows the last one: after row 5 it is row 6.
                if (n == QLatin1String("row")) {
                    finishRow();
                    const auto r = x.attributes().value(QLatin1String("r"));
                    bool ok = false;
                    const int given = r.toInt(&ok);
                    // A given row number must be an integer from 1 to 1048576.
                    if (!r.isNull() && (!ok || given < 1 || given > kXlsxRows)) {
                        cellProblem =
                            badCell(path, sheetName, rowNo, -1, QStringLiteral("row number \"%1\"").arg(r.left(20)));
                        return false;
                    }
                    // Rows come in rising order: a row given again or going
                    // back would replace or scatter values already read.
                    if (ok && given <= rowNo) {
                        cellProblem = rowOutOfOrder(path, sheetName, given, rowNo);
                        return false;
                    }
                    rowNo = ok && given > 0 ? given : rowNo + 1;
                    // Rows rise, so no later row can be kept: parsing ends here and the rest of
                    // the part is never unpacked.
                    if (rowNo > lastRow) {
                        done = true;
                        return false;
                    }
                    inRow = true;
                    colNo = -1;
                    cellsInRow = 0;
                    // A fresh row of `columns` null cells for this row's kept values.
                    cells = QStringList();
                    for (int i = 0; i < columns; ++i)
                        cells << QString();
                } else if (n == QLatin1String("c") && inRow) {
                    // Counted before the column is checked, so a row of many cells beyond the kept
                    // ones still stops the reading.
                    if (++cellsInRow > kMaxCellsInRow) {
                        crowded = true;
                        return false;
                    }
                    const QXmlStreamAttributes a = x.attributes();
                    // A cell without r takes the column after the last.
                    int c = colNo + 1, r = rowNo;
                    if (a.hasAttribute(QLatin1String("r"))) {
                        const auto ref = a.value(QLatin1String("r"));
                        // The reference must name this very row and a column within Excel's
                        // bounds.
                        if (!parseRef(ref, &c, &r) || r != rowNo || c >= kXlsxColumns) {
                            cellProblem =
                                badCell(path, sheetName, rowNo, colNo + 1,
                                        QStringLiteral("cell reference \"%1\" in row %2").arg(ref.left(20)).arg(rowNo));
                            return false;
                        }
                        // Cells of a row also rise: one given again would replace a value.
                        if (c <= colNo) {
                            cellProblem = badCell(
                                path, sheetName, rowNo, c,
                                QStringLiteral("cell \"%1\" after column %2").arg(ref.left(20)).arg(columnName(colNo)));
                            return false;
                        }
                    } else if (c >= kXlsxColumns) {
                        cellProblem = badCell(path, sheetName, rowNo, c, QStringLiteral("column beyond XFD"));
                        return false;
                    }
                    colNo = c;
                    // The value type (s, inlineStr, n, str, b, e, d or none) decides how the value
                    // text is read when the cell ends.
                    type = a.value(QLatin1String("t")).toString();
                    value.clear();
                    inlineText.clear();
                    inCell = true;
                } else if (n == QLatin1String("v") && inCell) {
                    // Only the <v> of a cell collects text; text inside other elements of the cell
                    // is ignored.
                    inValue = true;
                } else if (n == QLatin1String("is") && inCell) {
                    inInline = true;
                } else if (inInline && n == QLatin1String("t")) {
                    inT = true;
                } else if (inInline && n == QLatin1String("rPh")) {
                    ++phonetic;
                }
            } else if (tok == QXmlStreamReader::Characters) {
                if (inValue)
                    appendCut(&value, x.text());
                else if (inInline && inT && phonetic == 0)
                    appendCut(&inlineText, x.text());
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
                    // A cell outside a row, or whose start was not seen, is passed over.
                    if (!inRow || colNo < 0)
                        continue;
                    // The index is checked even for columns that are not kept, so damaged strings
                    // refuse the file wherever they are used.
                    if (type == QLatin1String("s") && !value.trimmed().isEmpty()) {
                        // Checked in every column: a wrong index says the strings are damaged.
                        bool ok = false;
                        const qint64 ix = value.trimmed().toLongLong(&ok);
                        if (!ok || ix < 0 || ix >= strings.size()) {
                            cellProblem = badCell(path, sheetName, rowNo, colNo,
                                                  QStringLiteral("shared string \"%1\" of %2")
                                                      .arg(value.trimmed().left(20))
                                                      .arg(strings.size()));
                            return false;
                        }
                    }
                    // Checked after the string index, which must be valid in every column.
                    if (colNo >= columns)
                        continue;
                    QString text;
                    if (type == QLatin1String("s")) {
                        if (!value.trimmed().isEmpty())
                            text = strings.at(int(value.trimmed().toLongLong()));
                    } else if (type == QLatin1String("inlineStr")) {
                        text = inlineText;
                    } else if (type.isEmpty() || type == QLatin1String("n")) {
                        bool ok = false;
                        // Numbers are rewritten by numberText, so "1.0" becomes "1"; no styles are
                        // read, so a date stored as a serial comes out as that number.
                        const double d = value.trimmed().toDouble(&ok);
                        text = ok ? numberText(d) : value;
                    } else {
                        // For b the value is "0" or "1"; for e it is the error text.
                        text = value;  // str, b, e, d: as written
                    }
                    // Counts the untrimmed text against the cap for kept characters; the count
                    // follows replacements.
                    keptChars += text.size() - cells[colNo].size();
                    if (keptChars > kMaxSheetChars) {
                        crowded = true;
                        return false;
                    }
                    cells[colNo] = cellText(text);
                } else if (n == QLatin1String("row")) {
                    finishRow();
                } else if (n == QLatin1String("sheetData")) {
                    done = true;
                    return false;
                }
            }
        }
        return true;
    };
    problem = zip.parse(sheetPart, x, handle);
    // A cell problem and a size stop both end parsing through the handle, which leaves `problem`
    // empty, so they are checked first.
    if (!cellProblem.isEmpty())
        return cellProblem;
    if (crowded || zip.tooBig())
        return tooBig(path, sheetPart);
    if (!problem.isEmpty())
        return damaged(path, problem);
    // Keeps a row left open when parsing ended; does nothing when none is.
    finishRow();
    return QString();
}

}  // namespace

QString numberText(double x)
{
    // Whole values below 9.2e18 in magnitude print without a decimal point, so 12.0 gives "12";
    // others get 15 significant digits, so 0.1 + 0.2 gives "0.3" and 1e20 gives "1e+20".
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.2e18)
        return QString::number(qint64(x));
    return QString::number(x, 'g', 15);
}

namespace {

// Reads in this process with no limits but the caps in the readers; `out` may carry a sink, which
// receives rows directly.
QString readHere(const QString& path, int columns, int lastRow, SheetData* out)
{
    out->headings.clear();
    out->rows.clear();
    QFile f(path);
    if (!f.exists())
        return QStringLiteral("پرونده «%1» پیدا نشد.").arg(shown(path));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("پرونده «%1» باز نشد.\n%2").arg(shown(path), f.errorString());
    // Eight bytes are enough for both signatures; the file is closed again because each reader
    // opens it by path.
    const QByteArray head = f.read(8);
    f.close();
    QString problem;
    // The compound file signature leads to the BIFF reader and the zip local header signature to
    // the .xlsx reader; any other start is refused.
    if (head.isEmpty())
        problem = QStringLiteral("پرونده «%1» خالی است.").arg(shown(path));
    else if (head.startsWith("\xD0\xCF\x11\xE0"))
        problem = readXls(path, columns, lastRow, out);
    else if (head.startsWith("PK\x03\x04"))
        problem = readXlsx(path, columns, lastRow, out);
    else
        problem = QStringLiteral("پرونده «%1» کارپوشه اکسل (xls یا xlsx) نیست.").arg(shown(path));
    // Collected headings and rows are dropped on failure; rows already passed to a sink stay
    // passed.
    if (!problem.isEmpty()) {
        out->headings.clear();
        out->rows.clear();
    }
    return problem;
}

}  // namespace

// Reads without a separate process and so without the reader's memory and time limits.
Result readFirstSheetHere(const QString& path, int columns, int lastRow, SheetData* out)
{
    *out = SheetData();
    const QString problem = readHere(path, columns, lastRow, out);
    return problem.isEmpty() ? Result() : Result::failure(problem);
}

// ---------------------------------------------------------------- contained
//
// The reader hands its rows over as it reads them, in frames of raw bytes
// (the pipe is binary on every system): the magic, then per row 'R', the
// sheet row (int32), the number of cells (uint16) and per cell its length in
// UTF-16 units (int32, -1 for none) and the units; at the end 'E' and the
// failure's words in the same form (-1 for none). Little-endian throughout.

namespace {

// Every reader stream starts with these four bytes; output that does not is refused at once.
constexpr char kReaderMagic[] = {'S', 'R', 'D', '2'};
constexpr int kMagicSize = int(sizeof kReaderMagic);

// Little-endian whatever the host: 258 is written as 02 01 00 00 and −1 as FF FF FF FF.
void putInt(QByteArray& b, qint32 v)
{
    const quint32 u = quint32(v);
    const char bytes[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
    b.append(bytes, 4);
}

// A null text is written as −1 and an empty one as 0, so null cells and a null "no problem"
// survive the pipe.
void putText(QByteArray& b, const QString& t)
{
    if (t.isNull()) {
        putInt(b, -1);
        return;
    }
    putInt(b, qint32(t.size()));
    // On a little-endian host the UTF-16 units are already in wire order and are copied in one
    // step.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        b.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
        return;
    }
    for (const QChar c : t) {
        const char bytes[2] = {char(c.unicode() & 0xFF), char(c.unicode() >> 8)};
        b.append(bytes, 2);
    }
}

// Reads the frames of a growing buffer; what is incomplete waits for more.
class FrameReader {
public:
    // Keeps a reference to the sink, which must outlive this reader.
    FrameReader(int columns, const SheetRowSink& sink) : m_columns(columns), m_sink(sink) {}

    // False when the bytes cannot be the reader's.
    bool take(const QByteArray& more)
    {
        // Parses as many whole frames as the buffer holds; once the stream is bad or the end frame
        // was read, later bytes are stored but not parsed.
        m_buf.append(more);
        while (m_ok && !m_ended) {
            const qsizetype start = m_at;
            if (!m_magic) {
                if (m_buf.size() - m_at < kMagicSize)
                    break;
                // A wrong magic marks the stream bad; the magic is checked once.
                m_ok = std::memcmp(m_buf.constData() + m_at, kReaderMagic, kMagicSize) == 0;
                m_at += kMagicSize;
                m_magic = true;
                continue;
            }
            char tag = 0;
            if (!byte(&tag))
                break;
            bool complete = false;
            if (tag == 'R') {
                SheetRow row;
                complete = readRow(&row);
                // Rows reach the sink only when whole and valid, so a half-received frame is never
                // seen by the caller.
                if (complete && m_ok)
                    m_sink(std::move(row));
            } else if (tag == 'E') {
                complete = text(&m_problem);
                m_ended = complete;
            } else {
                m_ok = false;
            }
            if (!complete) {
                // An incomplete frame is read again from its tag when more bytes arrive; the row
                // object is rebuilt then.
                m_at = start;  // the frame's rest is still on its way
                break;
            }
        }
        // Consumed bytes are dropped once over 1 MiB of them make up more than half the buffer:
        // with 3 MiB held and 2 MiB read, the first 2 MiB go.
        if (m_at > (1 << 20) && m_at * 2 > m_buf.size()) {
            m_buf.remove(0, m_at);
            m_at = 0;
        }
        return m_ok;
    }

    // True once the end frame came, and nothing after it.
    bool complete() const { return m_ok && m_ended && m_at == m_buf.size(); }
    // The reader's own failure text from the end frame; null when it read the file without
    // problem.
    const QString& problem() const { return m_problem; }

private:
    bool byte(char* c)
    {
        // false means the byte has not arrived yet, not that the stream is bad.
        if (m_at >= m_buf.size())
            return false;
        *c = m_buf.at(m_at++);
        return true;
    }

    bool int32(qint32* v)
    {
        if (m_buf.size() - m_at < 4)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(m_buf.constData() + m_at);
        *v = qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        m_at += 4;
        return true;
    }

    // False while incomplete; a length no reader writes makes the stream bad.
    bool text(QString* t)
    {
        // Returns false only while bytes are missing; a length outside −1..4 × kMaxCellChars
        // returns true with the stream marked bad, so the caller stops instead of waiting.
        qint32 n = 0;
        if (!int32(&n))
            return false;
        if (n < -1 || n > kMaxCellChars * 4) {
            m_ok = false;
            return true;
        }
        if (n == -1) {
            *t = QString();
            return true;
        }
        // Waits until all `n` UTF-16 units are in the buffer before building the text.
        if (m_buf.size() - m_at < qsizetype(n) * 2)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(m_buf.constData() + m_at);
        *t = QString(n, Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(t->data());
        for (qint32 i = 0; i < n; ++i)
            d[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        m_at += qsizetype(n) * 2;
        return true;
    }

    // Every row frame must carry exactly `columns` cells and a sheet row of at least 1: with
    // columns 5, a row of 4 cells marks the stream bad.
    bool readRow(SheetRow* row)
    {
        qint32 sheetRow = 0;
        char lo = 0, hi = 0;
        if (!int32(&sheetRow) || !byte(&lo) || !byte(&hi))
            return false;
        const int cells = uchar(lo) | uchar(hi) << 8;
        if (sheetRow < 1 || cells != m_columns) {
            m_ok = false;
            return true;
        }
        row->sheetRow = sheetRow;
        row->cells.reserve(cells);
        for (int c = 0; c < cells && m_ok; ++c) {
            QString t;
            if (!text(&t))
                return false;
            // A cell longer than any reader writes marks the stream bad; the row is still returned
            // as complete but not passed on.
            if (t.size() > kMaxCellChars)
                m_ok = false;
            row->cells << t;
        }
        return true;
    }

    // m_columns is the cell count each row must have; m_at is how far m_buf has been parsed.
    const int m_columns;
    const SheetRowSink& m_sink;
    QByteArray m_buf;
    qsizetype m_at = 0;
    // m_magic records that the magic has been checked, m_ended that the end frame was read, m_ok
    // that nothing invalid has been seen.
    bool m_magic = false;
    bool m_ended = false;
    bool m_ok = true;
    QString m_problem;
};

// The collecting sink of the whole-sheet calls.
SheetRowSink collectInto(SheetData* out)
{
    // Row 1 becomes the headings and later rows are appended in the order received.
    return [out](SheetRow&& r) {
        if (r.sheetRow == 1)
            out->headings = std::move(r.cells);
        else
            out->rows.push_back(std::move(r));
    };
}

}  // namespace

// Runs in the reader program: reads the file with readHere and writes the magic, one 'R' frame per
// kept row and a closing 'E' frame to `to`, sending in blocks of about 64 KiB.
void writeSheetForParent(const QString& path, int columns, int lastRow, QIODevice* to)
{
    QByteArray pending(kReaderMagic, kMagicSize);
    auto flush = [&] {
        to->write(pending);
        pending.clear();
    };
    SheetData d;
    d.sink = [&](SheetRow&& r) {
        pending.append('R');
        putInt(pending, r.sheetRow);
        // The cell count is written as two bytes, the low byte first.
        const int n = int(r.cells.size());
        pending.append(char(n & 0xFF));
        pending.append(char(n >> 8 & 0xFF));
        for (const QString& c : r.cells)
            putText(pending, c);
        if (pending.size() >= 64 * 1024)
            flush();
    };
    const QString problem = readHere(path, columns, lastRow, &d);
    pending.append('E');
    // The end frame is written for success and failure alike; a null text, written as −1, tells
    // the parent that reading succeeded.
    putText(pending, problem.isEmpty() ? QString() : problem);
    flush();
}

// Looks for the reader program only in this program's own folder; with no application object there
// is no folder and the result is empty.
QString readerProgram()
{
    if (!QCoreApplication::instance())
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("sarvinak-reader"), {QCoreApplication::applicationDirPath()});
}

// With an empty program the file is read in this process. Otherwise the reader is started with the
// path, column count and last row as arguments, and rows reach `sink` as frames arrive, so rows
// already given stay given when the read later fails.
Result readFirstSheetRowsWith(const QString& program, int timeoutMs, const QString& path, int columns, int lastRow,
                              const SheetRowSink& sink)
{
    if (program.isEmpty()) {
        SheetData here;
        here.sink = sink;
        const QString problem = readHere(path, columns, lastRow, &here);
        return problem.isEmpty() ? Result() : Result::failure(problem);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The reader's error output is discarded; only its standard output carries frames.
    child.setStandardErrorFile(QProcess::nullDevice());
    if (!startReaderProcess(child, program, {path, QString::number(columns), QString::number(lastRow)})) {
        // Never read here instead: the reader's limits are what keep a
        // hostile file from taking the program with it.
        return Result::failure(
            QStringLiteral(
                "برنامه خواندن کارپوشه («%1») اجرا نشد، پس پرونده «%2» خوانده نشد. برنامه را دوباره نصب کنید.")
                .arg(QDir::toNativeSeparators(program), shown(path)),
            child.errorString());
    }
    // Rows are taken as the child writes them; a child that writes more than
    // a sheet can hold, writes what no reader writes, runs too long or dies
    // has read a file it should not.
    const qint64 maxBytes = kMaxSheetChars * 2 + qint64(lastRow) * (8 + 4 * columns) + 16 * 1024 * 1024;
    FrameReader frames(columns, sink);
    qint64 received = 0;
    // The deadline runs from here over the whole read.
    QDeadlineTimer deadline(timeoutMs);
    QString why;
    auto take = [&] {
        const QByteArray more = child.readAllStandardOutput();
        received += more.size();
        if (received > maxBytes)
            why = QStringLiteral("output");
        else if (!frames.take(more))
            why = QStringLiteral("reader output");
    };
    while (why.isEmpty()) {
        // Waits at most a second, and at least a millisecond, so the deadline and the child's
        // state are checked often; output is taken after each wait even when none arrived.
        const bool more =
            child.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 1000))));
        take();
        if (!why.isEmpty())
            break;
        // Once the child has ended, its remaining output is taken after it is reaped below.
        if (child.state() == QProcess::NotRunning)
            break;
        // The time limit is met only in a wait in which nothing arrived; a child that keeps
        // writing is held by maxBytes instead.
        if (!more && deadline.hasExpired())
            why = QStringLiteral("time limit");
    }
    if (!why.isEmpty()) {
        // A child that broke a rule is killed and given up to 5 seconds to go away.
        child.kill();
        child.waitForFinished(5000);
    } else {
        child.waitForFinished(5000);
        // Output written just before exit is taken before the exit status is judged.
        take();
        // A crash or a non-zero exit code fails the read even when its frames looked whole.
        if (why.isEmpty() && (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0))
            why = QStringLiteral("reader stopped (%1)")
                      .arg(child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                                     : QString::number(child.exitCode()));
    }
    // The end frame must have come, with nothing after it.
    if (why.isEmpty() && !frames.complete())
        why = QStringLiteral("reader output");
    // Process-level failures are shown as a damaged or too large file, with a short English word
    // as the detail.
    if (!why.isEmpty())
        return Result::failure(tooBig(path, why));
    // The reader's own failure text is passed on as it wrote it.
    if (frames.problem().isEmpty())
        return Result();
    return Result::failure(frames.problem());
}

namespace {

// A file is never read in this process instead: the reader's limits are
// what keep a hostile file from taking the program with it.
Result readerMissing(const QString& path)
{
    // The detail names the folder where the reader was looked for.
    return Result::failure(
        QStringLiteral(
            "برنامه خواندن کارپوشه (sarvinak-reader) کنار این برنامه پیدا نشد، پس پرونده «%1» خوانده نشد. برنامه را دوباره نصب کنید.")
            .arg(shown(path)),
        QCoreApplication::instance() ? QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) : QString());
}

}  // namespace

// Reads through the reader program with a limit of 120 seconds; when the program cannot be found
// the file is not read at all.
Result readFirstSheetRows(const QString& path, int columns, int lastRow, const SheetRowSink& sink)
{
    const QString program = readerProgram();
    if (program.isEmpty())
        return readerMissing(path);
    return readFirstSheetRowsWith(program, 120000, path, columns, lastRow, sink);
}

Result readFirstSheetWith(const QString& program, int timeoutMs, const QString& path, int columns, int lastRow,
                          SheetData* out)
{
    *out = SheetData();
    // Row 1 goes to headings and later rows to rows through collectInto.
    const Result read = readFirstSheetRowsWith(program, timeoutMs, path, columns, lastRow, collectInto(out));
    // On failure the rows collected so far are dropped, so the caller gets all or nothing.
    if (!read)
        *out = SheetData();
    return read;
}

Result readFirstSheet(const QString& path, int columns, int lastRow, SheetData* out)
{
    const QString program = readerProgram();
    // `out` is cleared here as well, so a failure never leaves rows from an earlier read.
    if (program.isEmpty()) {
        *out = SheetData();
        return readerMissing(path);
    }
    return readFirstSheetWith(program, 120000, path, columns, lastRow, out);
}

}  // namespace workbook
