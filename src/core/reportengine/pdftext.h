#pragma once
// The text layer of a PDF that QPdfWriter wrote, made to give back the text
// that was printed.
//
// Qt's PDF engine maps each glyph to the lowest code point the font's cmap
// gives it: joined Persian letters come out as presentation forms, the
// blank as TAB, digits as Arabic-Indic, lam-alef as one two-letter glyph a
// reader turns round in right-to-left words, and a non-joiner as a blank
// glyph without width. This pass rewrites the fonts' ToUnicode maps to base
// letters, blanks and Persian digits, and marks each non-joiner and the
// second letter of a ligature with an invisible blank glyph carrying its
// letter as ActualText, placed where a reader expects it. The pages look
// exactly as Qt drew them.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace report {

struct PdfTextCounts {
    int fonts = 0;        // ToUnicode maps rewritten
    int textObjects = 0;  // BT … ET blocks read
    int joiners = 0;      // non-joiners marked
    int ligatures = 0;    // ligature glyphs given their second letter
};

enum class PdfTextOutcome {
    Rewritten,
    NotRecognised,  // not in the shape Qt writes: nothing was written
    WriteFailed,    // `out` refused a write, or the file ended unlike it began
    Stopped,        // `keepGoing` said no
};

// Reads the PDF from `in` (a device that can seek, such as the file Qt
// wrote) and writes it with its text layer set to `out`, one object at a
// time: what it holds is the largest page's contents and the fonts' maps,
// whatever the number of pages. Only the text blocks that hold a non-joiner
// or a ligature are rewritten, and only their pages' contents packed again.
// `author`, when not empty, goes into the document information.
// `keepGoing`, when given, is asked about every 50 ms of the work (a window
// turns its events there) and can stop it.
PdfTextOutcome fixPdfText(QIODevice* in, QIODevice* out, const QString& author, PdfTextCounts* counts = nullptr,
                          const std::function<bool()>& keepGoing = {});

// The same on a PDF in memory, rewritten in place; false (and `pdf`
// untouched) for a file not in the shape Qt writes.
bool fixPdfText(QByteArray* pdf, const QString& author, PdfTextCounts* counts = nullptr);

}  // namespace report
