#pragma once
#include "ui/widgets/handover.h"

#include <QDialog>
#include <QPointer>

// Opens the entry chooser (EntryPicker) modally over `owner`, for the class
// the class window has put into the hand-over's selectedstr, by course or by
// pupil as its byCourse says. The chooser is made on first use into the
// owner's `window` and kept there.
void showEntryPicker(QPointer<QDialog>& window, QWidget* owner, const HandOver& handOver);
