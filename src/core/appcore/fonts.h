#pragma once

namespace appcore {

// Maps the families the windows and forms name ("B Nazanin", "B Mitra",
// "B Titr", "B Yekan", Tahoma) to free ones when they are not installed;
// fonts in the "fonts" folder beside the program are registered first.
void installFontSubstitutes();

}  // namespace appcore
