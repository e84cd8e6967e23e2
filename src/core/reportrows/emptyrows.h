#pragma once
#include "core/common/result.h"

namespace reportrows {

// Why a grade that has evaluation rows printed no card. The rows join the
// school to its region and province; a school whose profile was never saved
// has neither, and every form would come out empty without a word.
// A failure carries the Persian message to show; success means no such
// cause was found (the grade simply has nothing to print).
Result explainEmptyRows(int yearCode, int gradeId);

}  // namespace reportrows
