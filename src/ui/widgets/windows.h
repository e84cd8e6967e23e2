#pragma once
class QDialog;
class QWidget;

// Factories of the windows the main window opens. The main window keeps each
// in a QPointer member, made on first use (the first three at start-up) and
// shown modally again later. A factory that returns nullptr marks a window
// not built yet.
QDialog* createStudentEditor(QWidget* parent);            // students/stufrm.cpp
QDialog* createPhotoFolderWindow(QWidget* parent);        // students/imagedownfrm.cpp
QDialog* createSpreadsheetDialog(QWidget* parent);        // exchange/sanaadfrm.cpp
QDialog* createClassWindow(QWidget* parent);              // reports/kelasfrm.cpp
QDialog* createSentenceCatalogueWindow(QWidget* parent);  // evaluation/tosifieditfrm.cpp; one per top window
