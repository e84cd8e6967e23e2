/*
 * Creates no dialog: the factory returns a null pointer to every caller.
 */
#include "app/windows.h"

QDialog* createTTOSIFIEDITfrm(QWidget* /*parent*/) { return nullptr; }
