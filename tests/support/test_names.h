#pragma once

// Names of parameterised test cases, made from the name each row of a case table carries.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace kestrel::testing {

// A test name from a case's description: letters and digits kept, everything else '_'.
inline std::string Sanitized(std::string_view text) {
  std::string name;
  for (const char ch : text) {
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P: the row's `name`, sanitized.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
  return Sanitized(row.param.name);
}

}  // namespace kestrel::testing
