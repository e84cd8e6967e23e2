#include "evaluation/evaluationwindows.h"

void showTstudentfrm(QWidget* /*parent*/, bool /*groupMode*/) {}
