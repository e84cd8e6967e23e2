#pragma once
#include <QString>

namespace appcore {

// Where printed output (PDFs, page images, saved reports) is offered first:
// the user's Documents folder, made when missing; the home folder when the
// system names no Documents folder.
QString outputFolder();

}  // namespace appcore
