#include "core/appcore/bidi.h"

#include <QDir>

namespace {
constexpr QChar kLri(0x2066);  // left-to-right isolate
constexpr QChar kFsi(0x2068);  // first-strong isolate
constexpr QChar kPdi(0x2069);  // pop directional isolate

bool isLatinLetter(QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; }
bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

bool hasSeparator(const QString& s)
{
    for (QChar c : s)
        if (isSeparator(c))
            return true;
    return false;
}

bool needsIsolate(const QString& s)
{
    for (QChar c : s)
        if (isLatinLetter(c) || isSeparator(c))
            return true;
    return false;
}

bool isIsolated(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
            return true;
    return false;
}

QString wrap(const QString& s)
{
    // A path reads left to right whatever its folder names; a name alone takes
    // the direction of its first strong letter.
    return (hasSeparator(s) ? kLri : kFsi) + s + kPdi;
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
        // Extend over following words that also need isolating.
        int runEnd = end;
        for (;;) {
            int next = runEnd;
            while (next < n && text.at(next) == QLatin1Char(' '))
                ++next;
            int wordEnd = next;
            while (wordEnd < n && !text.at(wordEnd).isSpace())
                ++wordEnd;
            if (next == runEnd || wordEnd == next || !needsIsolate(text.mid(next, wordEnd - next)))
                break;
            runEnd = wordEnd;
        }
        int coreEnd = runEnd;
        while (coreEnd > i && QStringLiteral(".,:;!?،؛").contains(text.at(coreEnd - 1)))
            --coreEnd;
        out += wrap(text.mid(i, coreEnd - i)) + text.mid(coreEnd, runEnd - coreEnd);
        i = runEnd;
    }
    return out;
}
}  // namespace

QString shownPath(const QString& path) { return kLri + QDir::toNativeSeparators(path) + kPdi; }

QString isolateForDisplay(const QString& text)
{
    if (isIsolated(text))
        return text;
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
