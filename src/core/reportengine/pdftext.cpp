#include "core/reportengine/pdftext.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace report {

namespace {

QByteArray dictPart(const QByteArray& obj)
{
    const int s = obj.indexOf("stream");
    return s < 0 ? obj : obj.left(s);
}

int refOf(const QByteArray& dict, const char* key)
{
    const QByteArray k = QByteArray("/") + key;
    for (int at = dict.indexOf(k); at >= 0; at = dict.indexOf(k, at + 1)) {
        // "/Key 12 0 R", the key whole (not "/Keys").
        const char* p = dict.constData() + at + k.size();
        const char* const end = dict.constData() + dict.size();
        if (p < end && *p != ' ' && *p != '\n' && *p != '\r')
            continue;
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r'))
            ++p;
        int n = 0;
        const std::from_chars_result r = std::from_chars(p, end, n);
        if (r.ec != std::errc() || std::string_view(r.ptr, size_t(end - r.ptr)).substr(0, 4) != " 0 R")
            continue;
        return n;
    }
    return -1;
}

QString utf16Hex(const QString& s)
{
    QString out;
    out.reserve(s.size() * 4);
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : s)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(hex[(c.unicode() >> shift) & 0xf]);
    return out;
}

QByteArray textString(const QString& s) { return "<FEFF" + utf16Hex(s).toLatin1() + ">"; }

// "<0041>" → "A"; several code units make several characters.
QString fromHex(const QByteArray& hex)
{
    QString s;
    for (int i = 0; i + 4 <= hex.size(); i += 4)
        s += QChar(ushort(hex.mid(i, 4).toUInt(nullptr, 16)));
    return s;
}

// Code → characters, from a ToUnicode CMap as Qt writes it (bfrange with
// arrays or a start value, bfchar).
QHash<quint32, QString> readCMap(const QByteArray& cmap)
{
    QHash<quint32, QString> map;
    static const QRegularExpression section(QStringLiteral("begin(bfrange|bfchar)(.*?)end\\1"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    const QString text = QString::fromLatin1(cmap);
    for (auto m = section.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch s = m.next();
        QStringList tokens;
        for (auto t = hex.globalMatch(s.captured(2)); t.hasNext();) {
            const QRegularExpressionMatch tm = t.next();
            tokens << (tm.captured(0).startsWith(QLatin1Char('<')) ? tm.captured(1) : tm.captured(0));
        }
        int i = 0;
        if (s.captured(1) == QLatin1String("bfchar")) {
            for (; i + 1 < tokens.size(); i += 2)
                map.insert(tokens.at(i).toUInt(nullptr, 16), fromHex(tokens.at(i + 1).toLatin1()));
            continue;
        }
        while (i + 2 < tokens.size()) {
            const quint32 a = tokens.at(i).toUInt(nullptr, 16), b = tokens.at(i + 1).toUInt(nullptr, 16);
            i += 2;
            if (tokens.at(i) == QLatin1String("[")) {
                ++i;
                for (quint32 c = a; i < tokens.size() && tokens.at(i) != QLatin1String("]"); ++i, ++c)
                    map.insert(c, fromHex(tokens.at(i).toLatin1()));
                ++i;
            } else {
                QString start = fromHex(tokens.at(i).toLatin1());
                for (quint32 c = a; c <= b && !start.isEmpty(); ++c) {
                    map.insert(c, start);
                    start[start.size() - 1] = QChar(ushort(start.back().unicode() + 1));
                }
                ++i;
            }
        }
    }
    return map;
}

QByteArray writeCMap(const QHash<quint32, QString>& map)
{
    QList<quint32> codes = map.keys();
    std::sort(codes.begin(), codes.end());
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (int i = 0; i < codes.size(); i += 100) {  // at most 100 entries a section
        const int n = std::min<int>(100, codes.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (int k = i; k < i + n; ++k)
            out += "<" + QByteArray::number(codes.at(k), 16).toUpper().rightJustified(4, '0') + "> <" +
                   utf16Hex(map.value(codes.at(k))).toLatin1() + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The letters a glyph stands for, as stored text has them: contextual and
// ligature forms as their base letters, the blank as a blank, digits and
// yeh/kaf in their Persian forms.
QString baseText(const QString& mapped)
{
    QString out;
    for (const QChar c : mapped) {
        const ushort u = c.unicode();
        if (u == 0x09 || u == 0xA0) {
            out += QLatin1Char(' ');
        } else if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF)) {
            out += QString(c).normalized(QString::NormalizationForm_KC);
        } else {
            out += c;
        }
    }
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(ushort(0x06F0 + u - 0x0660));
        else if (u == 0x064A || u == 0x0649)
            c = QChar(0x06CC);
        else if (u == 0x0643)
            c = QChar(0x06A9);
    }
    return out;
}

bool rightToLeft(const QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

struct Font {
    int object = -1;
    int toUnicode = -1;
    QHash<quint32, QString> text;       // code → base letters
    QHash<quint32, QString> ligatures;  // codes standing for more than one letter, when there is a blank
    QHash<quint32, double> widths;      // code → advance in 1/1000 of the size
    qint64 blank = -1;                  // the code of the blank glyph, -1 when the subset has none
    // What marks a block that needs more than the map: a blank followed by
    // a glyph at the same place, a ligature's code.
    QByteArrayList signs;
};

// The fonts a page's resources name.
using PageFonts = QVector<QPair<QByteArray, const Font*>>;

// "/W [0 [600 774 …] 40 [500] …]" as Qt writes it.
QHash<quint32, double> readWidths(const QByteArray& dict)
{
    QHash<quint32, double> w;
    const int at = dict.indexOf("/W [");
    if (at < 0)
        return w;
    int end = at + 4;
    for (int depth = 1; end < dict.size() && depth > 0; ++end)
        depth += dict.at(end) == '[' ? 1 : dict.at(end) == ']' ? -1 : 0;
    const QByteArray body = dict.mid(at + 4, end - 1 - at - 4);
    int i = 0;
    while (i < body.size()) {
        const int open = body.indexOf('[', i);
        if (open < 0)
            break;
        const int close = body.indexOf(']', open);
        if (close < 0)
            break;
        quint32 code = body.mid(i, open - i).trimmed().toUInt();
        for (const QByteArray& v : body.mid(open + 1, close - open - 1).simplified().split(' '))
            if (!v.isEmpty())
                w.insert(code++, v.toDouble());
        i = close + 1;
    }
    return w;
}

struct Glyph {
    double x = 0, y = 0;
    quint32 code = 0;
    char16_t actual = 0;  // ActualText of a marked glyph, when it replaces the glyph's own letters
    int line = -1;        // the glyph's own line in the block, while it stays where Qt put it
};

// A coordinate as the content stream writes it: fixed point, 1/10000 of a unit.
void appendNumber(QByteArray* out, double v)
{
    qint64 n = qint64(std::llround(v * 10000));
    if (n < 0) {
        out->append('-');
        n = -n;
    }
    out->append(QByteArray::number(n / 10000));
    if (const qint64 frac = n % 10000) {
        char digits[6] = {'.',
                          char('0' + frac / 1000),
                          char('0' + frac / 100 % 10),
                          char('0' + frac / 10 % 10),
                          char('0' + frac % 10),
                          0};
        int len = 5;
        while (digits[len - 1] == '0')
            --len;
        out->append(digits, len);
    }
}

// One "BT … ET" block as Qt writes a glyph run: a font line, then one
// "dx dy Td <code> Tj" line per glyph. Appends the block with its
// non-joiners and ligatures marked to `out` and returns true; false when the
// block needs nothing or is not of that shape (it then stays as it is).
// Lines of glyphs that keep their place relative to the glyph before are
// copied as Qt wrote them.
bool rewriteBlock(const char* const begin, const char* const blockEnd, const PageFonts& fonts, PdfTextCounts* counts,
                  QByteArray* out)
{
    const std::string_view block(begin, size_t(blockEnd - begin));
    // "BT\n/F7 180 Tf …\n" then glyph lines, then "\nET".
    const size_t headEnd = block.find('\n', 3);
    if (block.substr(0, 3) != "BT\n" || headEnd == std::string_view::npos || block.size() < 6 ||
        block.substr(block.size() - 3) != "\nET")
        return false;
    const QByteArray headLine(begin + 3, int(headEnd - 3));
    const QList<QByteArray> head = headLine.split(' ');
    if (head.size() < 3 || !head.at(0).startsWith('/') || head.at(2) != "Tf")
        return false;
    const QByteArray name = head.at(0).mid(1);
    const auto found = std::find_if(fonts.begin(), fonts.end(),
                                    [&](const QPair<QByteArray, const Font*>& f) { return f.first == name; });
    if (found == fonts.end())
        return false;
    const Font& f = *found->second;
    // Most runs need nothing but the map: they stay as Qt wrote them.
    if (std::none_of(f.signs.begin(), f.signs.end(), [&](const QByteArray& sign) {
            return block.find(std::string_view(sign.constData(), size_t(sign.size()))) != std::string_view::npos;
        }))
        return false;
    const double size = head.at(1).toDouble();
    QVector<Glyph> glyphs;
    QVector<QPair<int, int>> lines;  // each glyph's line: start, length (with its line end)
    double x = 0, y = 0;
    const char* p = begin + headEnd + 1;
    const char* const end = blockEnd - 3;  // at "\nET"
    auto skip = [&] {
        while (p < end && *p == ' ')
            ++p;
    };
    auto real = [&](double* v) {
        skip();
        const std::from_chars_result r = std::from_chars(p, end, *v);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        return true;
    };
    auto word = [&](const char* w) {
        skip();
        const size_t n = std::strlen(w);
        if (size_t(end - p) < n || std::memcmp(p, w, n) != 0)
            return false;
        p += n;
        return true;
    };
    while (p < end) {
        const char* const lineStart = p;
        double dx = 0, dy = 0;
        if (!real(&dx) || !real(&dy) || !word("Td") || !word("<"))
            return false;
        quint32 code = 0;
        const std::from_chars_result r = std::from_chars(p, end, code, 16);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        if (!word(">") || !word("Tj"))
            return false;
        if (p < end && *p != '\n')
            return false;
        if (p < end)
            ++p;
        x += dx;
        y += dy;
        glyphs.append({x, y, code, 0, int(lines.size())});
        lines.append({int(lineStart - begin), int(p - lineStart)});
    }
    ++counts->textObjects;
    QVector<Glyph> placed;
    placed.reserve(glyphs.size() + glyphs.size() / 4);
    for (int i = 0; i < glyphs.size(); ++i) {
        Glyph g = glyphs.at(i);
        const bool blank = f.blank >= 0 && g.code == quint32(f.blank);
        if (blank && i > 0 && i + 1 < glyphs.size() && std::abs(glyphs.at(i + 1).x - g.x) < 1e-6 * size &&
            glyphs.at(i + 1).y == g.y) {
            // A blank that takes no room is a non-joiner: drawn inside the
            // letter before it, a reader keeps it within the word.
            g.x = (glyphs.at(i - 1).x + g.x) / 2;
            g.actual = 0x200C;
            g.line = -1;
            ++counts->joiners;
            placed.append(g);
            continue;
        }
        placed.append(g);
        const auto ligature = f.ligatures.constFind(g.code);
        if (ligature == f.ligatures.constEnd())
            continue;
        // The glyph itself stands for the letter on its left; the others
        // follow in order across it, each on an invisible blank.
        const QString& letters = *ligature;
        const double w = f.widths.value(g.code, 1000) * size / 1000;
        const int k = letters.size();
        const bool rtl = rightToLeft(letters.at(0));
        for (int j = 1; j < k; ++j)
            placed.append({g.x + w * j / k, g.y, quint32(f.blank), letters.at(rtl ? k - 1 - j : j).unicode(), -1});
        ++counts->ligatures;
    }
    out->append(begin, int(headEnd + 1));
    double px = 0, py = 0;
    int previousLine = -1;  // the line of the glyph before, when it is Qt's own
    for (const Glyph& g : std::as_const(placed)) {
        if (g.line >= 0 && g.line == previousLine + 1) {
            // Same place after the same glyph: Qt's own line.
            out->append(begin + lines.at(g.line).first, lines.at(g.line).second);
            if (out->back() != '\n')
                out->append('\n');
        } else {
            if (g.actual) {
                char span[64];
                std::snprintf(span, sizeof span, "/Span <</ActualText <FEFF%04X>>> BDC\n", unsigned(g.actual));
                out->append(span);
            }
            appendNumber(out, g.x - px);
            out->append(' ');
            appendNumber(out, g.y - py);
            char code[16];
            std::snprintf(code, sizeof code, " Td <%04X> Tj\n", unsigned(g.code));
            out->append(code);
            if (g.actual)
                out->append("EMC\n");
        }
        previousLine = g.line;
        px = g.x;
        py = g.y;
    }
    out->append("ET");
    return true;
}

// A content stream with its text blocks rewritten; empty when none needed it.
QByteArray rewriteContent(const QByteArray& content, const PageFonts& fonts, PdfTextCounts* counts)
{
    QByteArray rewritten;
    int at = 0;
    bool any = false;
    while (true) {
        int bt = content.indexOf("BT\n", at);
        while (bt > 0 && content.at(bt - 1) != '\n')
            bt = content.indexOf("BT\n", bt + 1);
        if (bt < 0)
            break;
        const int et = content.indexOf("\nET", bt);
        if (et < 0)
            break;
        if (!any)
            rewritten.reserve(content.size() + content.size() / 4);
        rewritten.append(content.constData() + at, bt - at);
        const int before = rewritten.size();
        if (rewriteBlock(content.constData() + bt, content.constData() + et + 3, fonts, counts, &rewritten))
            any = true;
        else
            rewritten.resize(before), rewritten.append(content.constData() + bt, et + 3 - bt);
        at = et + 3;
    }
    if (!any)
        return {};
    rewritten.append(content.constData() + at, content.size() - at);
    return rewritten;
}

// The file as Qt writes it, read from a device one object at a time: the
// cross-reference table gives each object's place, and only the objects
// the pass needs are read whole.
class QtPdf {
public:
    explicit QtPdf(QIODevice* in) : m_in(in) {}

    bool index()
    {
        const qint64 size = m_in->size();
        const QByteArray tail = readAt(std::max<qint64>(0, size - 1024), 1024);
        const int sx = tail.lastIndexOf("startxref");
        if (sx < 0)
            return false;
        bool ok = false;
        m_xref = tail.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || m_xref <= 0 || m_xref >= size)
            return false;
        // Entries: "0000000123 00000 n \n", 20 bytes each.
        const QByteArray table = readAt(m_xref, size - m_xref);
        if (!table.startsWith("xref"))
            return false;
        const int lineEnd = table.indexOf('\n', 5);
        const int tr = table.indexOf("trailer");
        if (lineEnd < 0 || tr < 0)
            return false;
        m_trailer = table.mid(tr, table.indexOf(">>", tr) + 2 - tr);
        const QList<QByteArray> range = table.mid(5, lineEnd - 5).trimmed().split(' ');
        m_count = range.value(1).toInt();
        m_offsets.assign(size_t(std::max(0, m_count)), -1);
        for (int i = 1; i < m_count; ++i) {
            const QByteArray entry = table.mid(lineEnd + 1 + i * 20, 20);
            if (entry.size() < 18 || entry.at(17) != 'n')
                continue;
            m_offsets[size_t(i)] = entry.left(10).toLongLong();
            m_order.push_back(i);
        }
        if (m_order.empty())
            return false;
        std::sort(m_order.begin(), m_order.end(), [&](int a, int b) { return m_offsets[a] < m_offsets[b]; });
        m_ends.assign(m_offsets.size(), -1);
        for (size_t k = 0; k < m_order.size(); ++k)
            m_ends[size_t(m_order[k])] = k + 1 < m_order.size() ? m_offsets[size_t(m_order[k + 1])] : m_xref;
        return m_offsets[size_t(m_order.front())] > 0 && m_offsets[size_t(m_order.back())] < m_xref;
    }

    const std::vector<int>& order() const { return m_order; }
    qint64 offset(int n) const { return valid(n) ? m_offsets[size_t(n)] : -1; }
    qint64 end(int n) const { return m_ends[size_t(n)]; }
    int count() const { return m_count; }
    QByteArray trailer() const { return m_trailer; }
    qint64 xref() const { return m_xref; }
    QIODevice* device() const { return m_in; }

    // The object's bytes up to the end of "endobj"; empty when it is not
    // where the table says.
    QByteArray object(int n) const
    {
        if (!valid(n))
            return {};
        const QByteArray bytes = readAt(m_offsets[size_t(n)], m_ends[size_t(n)] - m_offsets[size_t(n)]);
        const int close = bytes.lastIndexOf("endobj");
        if (close < 0 || !bytes.startsWith(QByteArray::number(n) + " 0 obj"))
            return {};
        return bytes.left(close + 6);
    }

    // The object's dictionary (all of it for an object without a stream),
    // read without its stream.
    QByteArray dictionary(int n) const
    {
        if (!valid(n))
            return {};
        const qint64 length = m_ends[size_t(n)] - m_offsets[size_t(n)];
        const QByteArray start = readAt(m_offsets[size_t(n)], std::min<qint64>(length, 1024));
        if (!start.startsWith(QByteArray::number(n) + " 0 obj"))
            return {};
        if (start.contains("stream") || length <= 1024)
            return dictPart(start);
        return dictPart(object(n));
    }

    // The stream's bytes of object bytes `obj`, inflated when they are
    // deflated; empty and `ok` false when the pass cannot read them.
    QByteArray streamData(const QByteArray& obj, bool* ok) const
    {
        *ok = false;
        const int s = obj.indexOf("stream");
        if (s < 0)
            return {};
        const QByteArray dict = obj.left(s);
        int start = s + 6;
        if (obj.mid(start, 2) == "\r\n")
            start += 2;
        else if (obj.mid(start, 1) == "\n")
            start += 1;
        int length = -1;
        const int lengthRef = refOf(dict, "Length");
        if (lengthRef >= 0) {
            const QByteArray lo = object(lengthRef);
            const int b = lo.indexOf("obj") + 3, e = lo.lastIndexOf("endobj");
            length = lo.mid(b, e - b).trimmed().toInt();
        } else {
            static const QRegularExpression direct(QStringLiteral("/Length\\s+(\\d+)(?!\\s+\\d+\\s+R)"));
            const QRegularExpressionMatch m = direct.match(QString::fromLatin1(dict));
            if (m.hasMatch())
                length = m.captured(1).toInt();
        }
        if (length < 0 || start + length > obj.size())
            return {};
        const QByteArray raw = obj.mid(start, length);
        if (!dict.contains("/FlateDecode")) {
            *ok = !dict.contains("/Filter");
            return raw;
        }
        // qUncompress wants the inflated size up front; it grows its buffer
        // when the guess is short.
        QByteArray framed(4, '\0');
        const quint32 guess = quint32(std::min<qint64>(qint64(raw.size()) * 8 + 64, 64 * 1024 * 1024));
        for (int i = 0; i < 4; ++i)
            framed[i] = char((guess >> (24 - 8 * i)) & 0xff);
        framed += raw;
        const QByteArray data = qUncompress(framed);
        *ok = !data.isEmpty() || raw.isEmpty();
        return data;
    }

    QByteArray readAt(qint64 at, qint64 n) const
    {
        if (n <= 0 || !m_in->seek(at))
            return {};
        return m_in->read(n);
    }

private:
    bool valid(int n) const { return n > 0 && n < m_count && m_offsets[size_t(n)] >= 0; }

    QIODevice* m_in;
    QByteArray m_trailer;
    qint64 m_xref = 0;
    int m_count = 0;
    std::vector<qint64> m_offsets, m_ends;  // by object number; -1 when free
    std::vector<int> m_order;               // object numbers in the file's order
};

// The output, counting what it wrote.
class Output {
public:
    explicit Output(QIODevice* out) : m_out(out) {}
    bool put(const char* data, qint64 n)
    {
        if (n <= 0)
            return true;
        if (m_out->write(data, n) != n)
            return false;
        m_pos += n;
        return true;
    }
    bool put(const QByteArray& bytes) { return put(bytes.constData(), bytes.size()); }
    // Bytes [from, to) of `in`, a piece at a time.
    bool copy(QIODevice* in, qint64 from, qint64 to)
    {
        if (!in->seek(from))
            return false;
        char buffer[64 * 1024];
        while (from < to) {
            const qint64 n = in->read(buffer, std::min<qint64>(sizeof buffer, to - from));
            if (n <= 0 || !put(buffer, n))
                return false;
            from += n;
        }
        return true;
    }
    qint64 pos() const { return m_pos; }

private:
    QIODevice* m_out;
    qint64 m_pos = 0;
};

// The font of a Type0 dictionary, its map made to say the stored letters.
bool readFont(const QtPdf& file, int object, const QByteArray& dict, Font* f)
{
    f->object = object;
    f->toUnicode = refOf(dict, "ToUnicode");
    bool ok = false;
    const QByteArray cmap = f->toUnicode >= 0 ? file.streamData(file.object(f->toUnicode), &ok) : QByteArray();
    if (!ok)
        return false;
    const QHash<quint32, QString> mapped = readCMap(cmap);
    static const QRegularExpression descendant(QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
    const QRegularExpressionMatch d = descendant.match(QString::fromLatin1(dict));
    if (d.hasMatch())
        f->widths = readWidths(file.dictionary(d.captured(1).toInt()));
    for (auto m = mapped.begin(); m != mapped.end(); ++m) {
        if (m.key() != 0 && (m.value() == QLatin1String("\t") || m.value() == QLatin1String(" ")) &&
            (f->blank < 0 || m.key() < f->blank))
            f->blank = m.key();
        f->text.insert(m.key(), m.key() == 0 ? m.value() : baseText(m.value()));
    }
    auto code = [](quint32 c) { return "<" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0') + "> Tj"; };
    if (f->blank >= 0) {
        f->signs << code(quint32(f->blank)) + "\n0 0 Td";
        for (auto m = f->text.begin(); m != f->text.end(); ++m) {
            if (m.value().size() > 1) {
                f->signs << code(m.key());
                f->ligatures.insert(m.key(), m.value());
            }
        }
    }
    return true;
}

// A stream object `obj` (its dictionary `dict`) with `data` as its stream,
// deflated when it was; its length goes to `*length` when the dictionary
// refers to a length object, else into the dictionary.
QByteArray withStream(const QByteArray& dict, const QByteArray& data, bool lengthApart, qint64* length)
{
    const QByteArray body = dict.contains("/FlateDecode") ? qCompress(data).mid(4) : data;
    QByteArray d = dict;
    if (lengthApart) {
        *length = body.size();
    } else {
        static const QRegularExpression ref(QStringLiteral("/Length\\s+(\\d+\\s+0\\s+R|\\d+)"));
        d = QString::fromLatin1(d).replace(ref, QStringLiteral("/Length %1").arg(body.size())).toLatin1();
    }
    return d + "stream\n" + body + "\nendstream\nendobj\n";
}

}  // namespace

PdfTextOutcome fixPdfText(QIODevice* in, QIODevice* out, const QString& author, PdfTextCounts* counts,
                          const std::function<bool()>& keepGoing)
{
    PdfTextCounts local;
    if (!counts)
        counts = &local;
    *counts = {};
    QtPdf file(in);
    if (!file.index())
        return PdfTextOutcome::NotRecognised;

    // What the pass needs from the objects' dictionaries: the fonts, the
    // pages' contents and resources.
    std::vector<Font> fonts;
    QHash<int, int> fontByObject;
    struct Page {
        int contents, resources;
    };
    std::vector<Page> pages;
    for (const int n : file.order()) {
        const QByteArray dict = file.dictionary(n);
        if (dict.isEmpty())
            return PdfTextOutcome::NotRecognised;
        if (dict.contains("/Subtype /Type0")) {
            Font f;
            if (readFont(file, n, dict, &f)) {
                fontByObject.insert(n, int(fonts.size()));
                fonts.push_back(std::move(f));
            }
        } else if (dict.contains("/Type /Page\n") || dict.contains("/Type /Page ")) {
            pages.push_back({refOf(dict, "Contents"), refOf(dict, "Resources")});
        }
    }
    // Each page's contents with the names its resources give the fonts;
    // pages share their lists.
    QHash<int, int> fontsOfContents;  // contents object → its list in `lists`
    QVector<PageFonts> lists;
    QHash<QByteArray, int> listByText;
    for (const Page& page : pages) {
        if (page.contents < 0 || file.offset(page.contents) < 0)
            continue;
        const QByteArray res = page.resources >= 0 ? file.dictionary(page.resources) : QByteArray();
        const int fontsAt = res.indexOf("/Font");
        if (fontsAt < 0)
            continue;
        const int open = res.indexOf("<<", fontsAt), close = res.indexOf(">>", open);
        const QByteArray text = res.mid(open, close - open);
        auto known = listByText.constFind(text);
        if (known == listByText.constEnd()) {
            PageFonts list;
            static const QRegularExpression entry(QStringLiteral("/(\\w+)\\s+(\\d+)\\s+0\\s+R"));
            for (auto m = entry.globalMatch(QString::fromLatin1(text)); m.hasNext();) {
                const QRegularExpressionMatch e = m.next();
                const auto f = fontByObject.constFind(e.captured(2).toInt());
                if (f != fontByObject.constEnd())
                    list.append({e.captured(1).toLatin1(), &fonts[size_t(*f)]});
            }
            known = listByText.insert(text, list.isEmpty() ? -1 : int(lists.size()));
            if (!list.isEmpty())
                lists.append(list);
        }
        if (*known >= 0)
            fontsOfContents.insert(page.contents, *known);
    }
    QHash<int, int> fontByMap;  // ToUnicode object → font
    for (size_t i = 0; i < fonts.size(); ++i)
        fontByMap.insert(fonts[i].toUnicode, int(i));
    const int info = author.isEmpty() ? -1 : refOf(file.trailer(), "Info");
    if (!author.isEmpty() && !file.object(info).contains("<<"))
        return PdfTextOutcome::NotRecognised;

    // The file again, object by object in its order: the contents that need
    // it and the fonts' maps rewritten, everything else copied as it is.
    Output o(out);
    std::vector<qint64> placed(size_t(file.count()), -1);
    QHash<int, qint64> lengths;  // length objects that come after their rewritten stream
    if (!o.copy(in, 0, file.offset(file.order().front())))
        return PdfTextOutcome::WriteFailed;
    QElapsedTimer turn;
    turn.start();
    for (const int n : file.order()) {
        if (keepGoing && turn.elapsed() >= 50) {
            if (!keepGoing())
                return PdfTextOutcome::Stopped;
            turn.restart();
        }
        QByteArray replaced;
        if (const auto list = fontsOfContents.constFind(n); list != fontsOfContents.constEnd()) {
            const QByteArray obj = file.object(n);
            bool ok = false;
            const QByteArray content = file.streamData(obj, &ok);
            // A stream the pass cannot read keeps Qt's own text.
            const QByteArray rewritten = ok ? rewriteContent(content, lists.at(*list), counts) : QByteArray();
            if (!rewritten.isEmpty()) {
                const QByteArray dict = dictPart(obj);
                const int lengthRef = refOf(dict, "Length");
                const bool apart = lengthRef >= 0 && file.offset(lengthRef) > file.offset(n);
                qint64 length = 0;
                replaced = withStream(dict, rewritten, apart, &length);
                if (apart)
                    lengths.insert(lengthRef, length);
            }
        } else if (const auto length = lengths.constFind(n); length != lengths.constEnd()) {
            replaced = QByteArray::number(n) + " 0 obj\n" + QByteArray::number(*length) + "\nendobj\n";
        } else if (const auto f = fontByMap.constFind(n); f != fontByMap.constEnd()) {
            // The maps: ligatures stand for their left letter, the others come on blanks.
            const Font& font = fonts[size_t(*f)];
            QHash<quint32, QString> map = font.text;
            if (font.blank >= 0)
                for (auto m = map.begin(); m != map.end(); ++m)
                    if (m.value().size() > 1)
                        m.value() = rightToLeft(m.value().at(0)) ? m.value().right(1) : m.value().left(1);
            const QByteArray cmap = writeCMap(map);
            replaced = QByteArray::number(n) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size()) +
                       " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
            ++counts->fonts;
        } else if (n == info) {
            replaced = file.object(n);
            const int open = replaced.indexOf("<<");
            if (open < 0)
                return PdfTextOutcome::WriteFailed;
            replaced.insert(open + 2, "\n/Author " + textString(author));
            replaced += '\n';
        }
        placed[size_t(n)] = o.pos();
        if (!(replaced.isEmpty() ? o.copy(in, file.offset(n), file.end(n)) : o.put(replaced)))
            return PdfTextOutcome::WriteFailed;
    }
    const qint64 xref = o.pos();
    QByteArray table = "xref\n0 " + QByteArray::number(file.count()) + "\n0000000000 65535 f \n";
    for (int i = 1; i < file.count(); ++i) {
        if (placed[size_t(i)] >= 0)
            table += QByteArray::number(placed[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
        else
            table += "0000000000 65535 f \n";
        if (table.size() > 64 * 1024) {
            if (!o.put(table))
                return PdfTextOutcome::WriteFailed;
            table.clear();
        }
    }
    table += file.trailer() + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return o.put(table) ? PdfTextOutcome::Rewritten : PdfTextOutcome::WriteFailed;
}

bool fixPdfText(QByteArray* pdf, const QString& author, PdfTextCounts* counts)
{
    QBuffer in(pdf);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    if (fixPdfText(&in, &out, author, counts) != PdfTextOutcome::Rewritten)
        return false;
    in.close();
    out.close();
    *pdf = result;
    return true;
}

}  // namespace report
