#pragma once
#include <QString>

namespace appcore {

// Loads Qt's own Persian texts (standard dialogs and buttons) from the
// "translations" folder beside the program, or else from Qt's install.
// Returns the file loaded, or an empty string when none was found.
QString installQtTranslations();

}  // namespace appcore
