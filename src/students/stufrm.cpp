/*
 * Student form factory: it builds no dialog and always returns null.
 */
#include "app/windows.h"

QDialog* createTstufrm(QWidget* /*parent*/) { return nullptr; }
