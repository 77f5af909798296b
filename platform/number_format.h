#pragma once

#include <string>

namespace kestrel {

// The general number format: the shortest text with at most 15 significant digits, no trailing
// zeros, fixed notation for magnitudes of at least 1e-5 with at most 15 digits before the
// separator, otherwise scientific with "E" and an exponent without leading zeros (1.5E20, 1E-6).
[[nodiscard]] std::string FormatGeneral(double value, char decimalSeparator = '.');

// printf's "%.3f": exactly three decimals, rounded.
[[nodiscard]] std::string FormatFixed3(double value, char decimalSeparator = '.');

// Reads a number the way the run time converts text to double: optional blanks, sign, digits,
// one decimal separator, an optional exponent. Returns false for anything else.
[[nodiscard]] bool ParseNumber(const std::string& text, double& out, char decimalSeparator = '.');

}  // namespace kestrel
