#include "app/windows.h"

QDialog* createTkelasfrm(QWidget* /*parent*/) { return nullptr; }
