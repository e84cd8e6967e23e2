#pragma once
#include <QString>

namespace appcore {

// Paths, file names and Latin words inside Persian text are laid out by the
// bidirectional algorithm, which moves a leading slash to the far end and swaps
// folder names. These helpers wrap such runs in Unicode isolates so they keep
// their own order inside a right-to-left line.

// A path or file name shown inside a Persian sentence: native separators,
// isolated left to right.
QString shownPath(const QString& path);

// Isolates every run of a Persian message that must keep left-to-right order:
// the contents of «…» that hold a path separator or a Latin letter, and runs of
// words outside them that do. Already isolated text is left alone.
QString isolateForDisplay(const QString& text);

}  // namespace appcore
