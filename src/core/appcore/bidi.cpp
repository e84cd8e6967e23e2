#include "core/appcore/bidi.h"

#include <QDir>

namespace appcore {

namespace {
constexpr QChar kLri(0x2066);  // left-to-right isolate
constexpr QChar kFsi(0x2068);  // first-strong isolate
constexpr QChar kPdi(0x2069);  // pop directional isolate
constexpr QChar kLrm(0x200E);  // left-to-right mark

bool isLatinLetter(QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; }
bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

bool hasSeparator(const QString& s)
{
    for (QChar c : s)
        if (isSeparator(c))
            return true;
    return false;
}

bool hasLetter(const QString& s)
{
    for (QChar c : s)
        if (c.isLetter())
            return true;
    return false;
}

// A date or a fraction (digits and slashes only) reads right in Persian text
// as it is; a path or a Latin word does not.
bool needsIsolate(const QString& s)
{
    for (QChar c : s)
        if (isLatinLetter(c) || c == QLatin1Char('\\') || (c == QLatin1Char('/') && hasLetter(s)))
            return true;
    return false;
}

// Inside a left-to-right path two Persian folder names around a separator
// would join into one right-to-left run and swap places; a left-to-right mark
// after each separator keeps every name in its own place.
QString markSeparators(const QString& path)
{
    QString out;
    for (QChar c : path) {
        out += c;
        if (isSeparator(c))
            out += kLrm;
    }
    return out;
}

QString wrap(const QString& s)
{
    // A path reads left to right whatever its folder names; a name alone takes
    // the direction of its first strong letter.
    return hasSeparator(s) ? kLri + markSeparators(s) + kPdi : kFsi + s + kPdi;
}

// Outside guillemets: isolate maximal runs of words that need it, joined by the
// single spaces between them; punctuation that ends a sentence stays outside.
QString isolateWords(const QString& text)
{
    QString out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        if (text.at(i).isSpace()) {
            out += text.at(i++);
            continue;
        }
        int end = i;
        while (end < n && !text.at(end).isSpace())
            ++end;
        if (!needsIsolate(text.mid(i, end - i))) {
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        // Extend over following words that also need isolating, and over words
        // without letters (an error number) between them or at the line's end.
        int runEnd = end;
        int scan = end;
        for (;;) {
            int next = scan;
            while (next < n && text.at(next) == QLatin1Char(' '))
                ++next;
            int wordEnd = next;
            while (wordEnd < n && !text.at(wordEnd).isSpace())
                ++wordEnd;
            if (next == scan || wordEnd == next)
                break;
            const QString word = text.mid(next, wordEnd - next);
            if (needsIsolate(word))
                runEnd = scan = wordEnd;
            else if (!hasLetter(word))
                scan = wordEnd;
            else
                break;
        }
        if (scan > runEnd && (scan == n || text.at(scan) == QLatin1Char('\n')))
            runEnd = scan;
        int coreEnd = runEnd;
        while (coreEnd > i && QStringLiteral(".,:;!?،؛").contains(text.at(coreEnd - 1)))
            --coreEnd;
        out += wrap(text.mid(i, coreEnd - i)) + text.mid(coreEnd, runEnd - coreEnd);
        i = runEnd;
    }
    return out;
}
}  // namespace

QString shownPath(const QString& path) { return kLri + markSeparators(QDir::toNativeSeparators(path)) + kPdi; }

namespace {
QString isolatePlain(const QString& text)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QChar(0x00AB), i);                          // «
        const int close = open < 0 ? -1 : text.indexOf(QChar(0x00BB), open + 1);  // »
        if (open < 0 || close < 0) {
            out += isolateWords(text.mid(i));
            break;
        }
        out += isolateWords(text.mid(i, open - i));
        const QString inner = text.mid(open + 1, close - open - 1);
        out += QChar(0x00AB) + (needsIsolate(inner) ? wrap(inner) : inner) + QChar(0x00BB);
        i = close + 1;
    }
    return out;
}
}  // namespace

QString isolateForDisplay(const QString& text)
{
    // Runs already isolated (a path put in by shownPath) are kept as they are.
    QString out;
    int depth = 0;
    int plainStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u >= 0x2066 && u <= 0x2068) {
            if (depth++ == 0) {
                out += isolatePlain(text.mid(plainStart, i - plainStart));
                plainStart = i;
            }
        } else if (u == 0x2069 && depth > 0 && --depth == 0) {
            out += text.mid(plainStart, i + 1 - plainStart);
            plainStart = i + 1;
        }
    }
    out += depth > 0 ? text.mid(plainStart) : isolatePlain(text.mid(plainStart));
    return out;
}

}  // namespace appcore
