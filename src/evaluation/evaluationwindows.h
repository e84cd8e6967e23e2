#pragma once
#include "app/handover.h"

class QWidget;

// Opens the entry chooser (Tstudentfrm) modally over `parent`, for the class
// the class window has put into the hand-over's selectedstr; `groupMode` is
// the class window's own R1 (by course) rather than R2 (by pupil).
void showTstudentfrm(QWidget* parent, const HandOver& handOver, bool groupMode);
