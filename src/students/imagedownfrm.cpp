/*
 * createTimagedownfrm builds no dialog and returns nullptr for any parent.
 */
#include "app/windows.h"

QDialog* createTimagedownfrm(QWidget* /*parent*/) { return nullptr; }
