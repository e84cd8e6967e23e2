/*
 * Creates no dialog: the factory returns a null pointer to every caller.
 */
#include "app/windows.h"

QDialog* createTsanaadfrm(QWidget* /*parent*/) { return nullptr; }
