#include "core/reportengine/pdftext.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace report {

namespace {

// One indirect object of the file: its bytes from "N 0 obj" to the end of "endobj".
struct PdfObject {
    QByteArray bytes;
    bool changed = false;
};

QByteArray dictPart(const QByteArray& obj)
{
    const int s = obj.indexOf("stream");
    return s < 0 ? obj : obj.left(s);
}

int refOf(const QByteArray& dict, const char* key)
{
    static thread_local QHash<QByteArray, QRegularExpression> patterns;
    auto it = patterns.find(key);
    if (it == patterns.end())
        it =
            patterns.insert(key, QRegularExpression(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key))));
    const QRegularExpressionMatch m = it->match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class PdfFile {
public:
    bool parse(const QByteArray& pdf)
    {
        const int sx = pdf.lastIndexOf("startxref");
        if (sx < 0)
            return false;
        bool ok = false;
        const int xref = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toInt(&ok);
        if (!ok || !pdf.mid(xref).startsWith("xref"))
            return false;
        const int tr = pdf.indexOf("trailer", xref);
        if (tr < 0)
            return false;
        m_trailer = pdf.mid(tr, pdf.indexOf(">>", tr) + 2 - tr);
        m_head = pdf.left(pdf.indexOf(" 0 obj"));
        m_head = m_head.left(m_head.lastIndexOf('\n') + 1);
        // Entries: "0000000123 00000 n \n", 20 bytes each.
        const int lineEnd = pdf.indexOf('\n', xref + 5);
        const QList<QByteArray> range = pdf.mid(xref + 5, lineEnd - xref - 5).trimmed().split(' ');
        const int count = range.value(1).toInt();
        QMap<int, int> byOffset;  // offset → object
        for (int i = 1; i < count; ++i) {
            const QByteArray entry = pdf.mid(lineEnd + 1 + i * 20, 20);
            if (entry.size() < 18 || entry.at(17) != 'n')
                continue;
            byOffset.insert(entry.left(10).toInt(), i);
        }
        if (byOffset.isEmpty())
            return false;
        for (auto it = byOffset.begin(); it != byOffset.end(); ++it) {
            auto next = std::next(it);
            const int end = next == byOffset.end() ? xref : next.key();
            QByteArray bytes = pdf.mid(it.key(), end - it.key());
            const int close = bytes.lastIndexOf("endobj");
            if (close < 0 || !bytes.startsWith(QByteArray::number(it.value()) + " 0 obj"))
                return false;
            m_objects.insert(it.value(), {bytes.left(close + 6), false});
        }
        m_size = count;
        return true;
    }

    QByteArray object(int n) const { return m_objects.value(n).bytes; }
    const QMap<int, PdfObject>& objects() const { return m_objects; }
    QByteArray trailer() const { return m_trailer; }

    // The stream's bytes, inflated when they are deflated; empty and `ok`
    // false when the object has no stream the pass can read.
    QByteArray streamData(int n, bool* ok) const
    {
        *ok = false;
        const QByteArray obj = object(n);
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

    // The object's stream replaced by `data` (deflated when it was), its
    // length written in the dictionary.
    void setStreamData(int n, const QByteArray& data)
    {
        PdfObject& o = m_objects[n];
        const int s = o.bytes.indexOf("stream");
        QByteArray dict = o.bytes.left(s);
        QByteArray body = data;
        if (dict.contains("/FlateDecode"))
            body = qCompress(data).mid(4);
        // The length stays where the file keeps it: its own object or the dictionary.
        const int lengthRef = refOf(dict, "Length");
        if (lengthRef >= 0) {
            m_objects[lengthRef] = {
                QByteArray::number(lengthRef) + " 0 obj\n" + QByteArray::number(body.size()) + "\nendobj", true};
        } else {
            static const QRegularExpression length(QStringLiteral("/Length\\s+\\d+"));
            dict = QString::fromLatin1(dict).replace(length, QStringLiteral("/Length %1").arg(body.size())).toLatin1();
        }
        o.bytes = dict + "stream\n" + body + "\nendstream\nendobj";
        o.changed = true;
    }

    void setObject(int n, const QByteArray& bytes) { m_objects[n] = {bytes, true}; }

    QByteArray write() const
    {
        QByteArray out = m_head;
        QMap<int, qsizetype> offsets;
        for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
            offsets.insert(it.key(), out.size());
            out += it->bytes;
            out += '\n';
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(m_size) + "\n0000000000 65535 f \n";
        for (int i = 1; i < m_size; ++i) {
            if (offsets.contains(i))
                out += QByteArray::number(offsets.value(i)).rightJustified(10, '0') + " 00000 n \n";
            else
                out += "0000000000 65535 f \n";
        }
        out += m_trailer + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QByteArray m_head, m_trailer;
    QMap<int, PdfObject> m_objects;
    int m_size = 0;
};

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
    int toUnicode = -1;
    QHash<quint32, QString> text;   // code → base letters
    QHash<quint32, double> widths;  // code → advance in 1/1000 of the size
    qint64 blank = -1;              // the code of the blank glyph, -1 when the subset has none
    // What marks a block that needs more than the map: a blank followed by
    // a glyph at the same place, a ligature's code.
    QByteArrayList signs;
};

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
    QString actual;  // ActualText, when it replaces the glyph's own letters
    bool marked = false;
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
// "dx dy Td <code> Tj" line per glyph. Empty when the block is not of that shape.
QByteArray rewriteBlock(const QByteArray& block, QHash<QByteArray, Font>& fonts, PdfTextCounts* counts)
{
    // "BT\n/F7 180 Tf …\n" then glyph lines, then "ET".
    const int headEnd = block.indexOf('\n', 3);
    if (!block.startsWith("BT\n") || headEnd < 0 || !block.endsWith("\nET"))
        return {};
    const QByteArray headLine = block.mid(3, headEnd - 3);
    const QList<QByteArray> head = headLine.split(' ');
    if (head.size() < 3 || !head.at(0).startsWith('/') || head.at(2) != "Tf")
        return {};
    auto font = fonts.find(head.at(0).mid(1));
    if (font == fonts.end())
        return {};
    // Most runs need nothing but the map: they stay as Qt wrote them.
    if (std::none_of(font->signs.begin(), font->signs.end(),
                     [&](const QByteArray& sign) { return block.contains(sign); }))
        return {};
    const double size = head.at(1).toDouble();
    QVector<Glyph> glyphs;
    double x = 0, y = 0;
    const char* p = block.constData() + headEnd + 1;
    const char* const end = block.constData() + block.size() - 3;  // at "\nET"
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
        double dx = 0, dy = 0;
        if (!real(&dx) || !real(&dy) || !word("Td") || !word("<"))
            return {};
        quint32 code = 0;
        const std::from_chars_result r = std::from_chars(p, end, code, 16);
        if (r.ec != std::errc())
            return {};
        p = r.ptr;
        if (!word(">") || !word("Tj"))
            return {};
        if (p < end && *p != '\n')
            return {};
        ++p;
        x += dx;
        y += dy;
        glyphs.append({x, y, code, {}, false});
    }
    ++counts->textObjects;
    const Font& f = *font;
    QVector<Glyph> out;
    for (int i = 0; i < glyphs.size(); ++i) {
        Glyph g = glyphs.at(i);
        const bool blank = f.blank >= 0 && g.code == quint32(f.blank);
        if (blank && i > 0 && i + 1 < glyphs.size() && std::abs(glyphs.at(i + 1).x - g.x) < 1e-6 * size &&
            glyphs.at(i + 1).y == g.y) {
            // A blank that takes no room is a non-joiner: drawn inside the
            // letter before it, a reader keeps it within the word.
            g.x = (glyphs.at(i - 1).x + g.x) / 2;
            g.actual = QString(QChar(0x200C));
            g.marked = true;
            ++counts->joiners;
            out.append(g);
            continue;
        }
        out.append(g);
        const QString letters = f.text.value(g.code);
        if (letters.size() < 2 || f.blank < 0)
            continue;
        // The glyph itself stands for the letter on its left; the others
        // follow in order across it, each on an invisible blank.
        const double w = f.widths.value(g.code, 1000) * size / 1000;
        const int k = letters.size();
        const bool rtl = rightToLeft(letters.at(0));
        for (int j = 1; j < k; ++j) {
            Glyph extra{g.x + w * j / k, g.y, quint32(f.blank), QString(letters.at(rtl ? k - 1 - j : j)), true};
            out.append(extra);
        }
        ++counts->ligatures;
    }
    QByteArray result = "BT\n" + headLine + '\n';
    result.reserve(block.size() + out.size() * 48);
    double px = 0, py = 0;
    for (const Glyph& g : out) {
        if (g.marked)
            result += "/Span <</ActualText " + textString(g.actual) + ">> BDC\n";
        appendNumber(&result, g.x - px);
        result += ' ';
        appendNumber(&result, g.y - py);
        char code[16];
        std::snprintf(code, sizeof code, " Td <%04X> Tj\n", unsigned(g.code));
        result += code;
        if (g.marked)
            result += "EMC\n";
        px = g.x;
        py = g.y;
    }
    result += "ET";
    return result;
}

}  // namespace

bool fixPdfText(QByteArray* pdf, const QString& author, PdfTextCounts* counts)
{
    PdfTextCounts local;
    if (!counts)
        counts = &local;
    *counts = {};
    PdfFile file;
    if (!file.parse(*pdf))
        return false;

    // Fonts by object number, with their maps made to say the stored letters.
    QHash<int, Font> byObject;
    for (auto it = file.objects().begin(); it != file.objects().end(); ++it) {
        const QByteArray dict = dictPart(it->bytes);
        if (!dict.contains("/Subtype /Type0"))
            continue;
        Font f;
        f.toUnicode = refOf(dict, "ToUnicode");
        bool ok = false;
        const QByteArray cmap = f.toUnicode >= 0 ? file.streamData(f.toUnicode, &ok) : QByteArray();
        if (!ok)
            continue;
        const QHash<quint32, QString> mapped = readCMap(cmap);
        static const QRegularExpression descendant(QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
        const QRegularExpressionMatch d = descendant.match(QString::fromLatin1(dict));
        if (d.hasMatch())
            f.widths = readWidths(dictPart(file.object(d.captured(1).toInt())));
        for (auto m = mapped.begin(); m != mapped.end(); ++m) {
            if (m.key() != 0 && (m.value() == QLatin1String("\t") || m.value() == QLatin1String(" ")) &&
                (f.blank < 0 || m.key() < f.blank))
                f.blank = m.key();
            f.text.insert(m.key(), m.key() == 0 ? m.value() : baseText(m.value()));
        }
        auto code = [](quint32 c) { return "<" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0') + "> Tj"; };
        if (f.blank >= 0) {
            f.signs << code(quint32(f.blank)) + "\n0 0 Td";
            for (auto m = f.text.begin(); m != f.text.end(); ++m)
                if (m.value().size() > 1)
                    f.signs << code(m.key());
        }
        byObject.insert(it.key(), f);
    }

    // Pages: each text block rewritten with the names their resources give the fonts.
    for (auto it = file.objects().begin(); it != file.objects().end(); ++it) {
        const QByteArray dict = dictPart(it->bytes);
        if (!dict.contains("/Type /Page\n") && !dict.contains("/Type /Page "))
            continue;
        const int contents = refOf(dict, "Contents");
        const int resources = refOf(dict, "Resources");
        const QByteArray res = resources >= 0 ? dictPart(file.object(resources)) : dict;
        QHash<QByteArray, Font> fonts;
        const int fontsAt = res.indexOf("/Font");
        if (fontsAt >= 0) {
            static const QRegularExpression entry(QStringLiteral("/(\\w+)\\s+(\\d+)\\s+0\\s+R"));
            const int open = res.indexOf("<<", fontsAt), close = res.indexOf(">>", open);
            for (auto m = entry.globalMatch(QString::fromLatin1(res.mid(open, close - open))); m.hasNext();) {
                const QRegularExpressionMatch e = m.next();
                const int n = e.captured(2).toInt();
                if (byObject.contains(n))
                    fonts.insert(e.captured(1).toLatin1(), byObject.value(n));
            }
        }
        if (contents < 0 || fonts.isEmpty())
            continue;
        bool ok = false;
        const QByteArray content = file.streamData(contents, &ok);
        if (!ok)
            return false;
        QByteArray rewritten;
        rewritten.reserve(content.size() + content.size() / 8);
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
            rewritten += content.mid(at, bt - at);
            const QByteArray block = content.mid(bt, et + 3 - bt);
            const QByteArray fixed = rewriteBlock(block, fonts, counts);
            rewritten += fixed.isEmpty() ? block : fixed;
            any = any || !fixed.isEmpty();
            at = et + 3;
        }
        rewritten += content.mid(at);
        if (any)
            file.setStreamData(contents, rewritten);
    }

    // The maps: ligatures stand for their left letter, the others come on blanks.
    for (const Font& f : std::as_const(byObject)) {
        QHash<quint32, QString> map = f.text;
        if (f.blank >= 0)
            for (auto m = map.begin(); m != map.end(); ++m)
                if (m.value().size() > 1)
                    m.value() = rightToLeft(m.value().at(0)) ? m.value().right(1) : m.value().left(1);
        QByteArray head = file.object(f.toUnicode);
        head = head.left(head.indexOf(" obj") + 4);
        const QByteArray cmap = writeCMap(map);
        file.setObject(f.toUnicode, head + "\n<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap +
                                        "\nendstream\nendobj");
        ++counts->fonts;
    }

    if (!author.isEmpty()) {
        const int info = refOf(file.trailer(), "Info");
        QByteArray o = file.object(info);
        const int open = o.indexOf("<<");
        if (info < 0 || open < 0)
            return false;
        o.insert(open + 2, "\n/Author " + textString(author));
        file.setObject(info, o);
    }
    *pdf = file.write();
    return true;
}

}  // namespace report
