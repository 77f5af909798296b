#include "platform/number_format.h"

#include <cstdio>
#include <cstdlib>

namespace kestrel {

// Provisional; the table-driven version replaces it.
std::string FormatGeneral(double value, char) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  return buf;
}

std::string FormatFixed3(double value, char) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

bool ParseNumber(const std::string& text, double& out, char) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

}  // namespace kestrel
