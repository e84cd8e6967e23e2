#pragma once
class QDialog;
class QWidget;

// Factories of the windows the main window opens. The main window keeps each
// in a QPointer member, made on first use (the first three at start-up) and
// shown modally again later. A factory that returns nullptr marks a window
// not built yet.
QDialog* createStudentEditor(QWidget* parent);            // students/studenteditor.cpp
QDialog* createPhotoFolderWindow(QWidget* parent);        // students/photofolderwindow.cpp
QDialog* createSpreadsheetDialog(QWidget* parent);        // exchange/spreadsheetdialog.cpp
QDialog* createClassWindow(QWidget* parent);              // reports/classwindow.cpp
QDialog* createSentenceCatalogueWindow(QWidget* parent);  // evaluation/sentencecatalogue.cpp
