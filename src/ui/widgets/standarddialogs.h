#pragma once

// Keeps paths in Qt's own file and print dialogs reading left to right inside
// the right-to-left program, gives the file list room for its columns, and
// writes progress percentages in Persian digits.
void installStandardDialogFixes();
