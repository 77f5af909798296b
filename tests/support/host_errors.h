#pragma once

// The code of the HostError a piece of test code throws.

#include <gtest/gtest.h>

#include "platform/host_error.h"

namespace kestrel::testing {

// Runs f and returns the code of the HostError it throws (fails the test if it throws none).
template <class F>
HostErrorCode ErrorOf(F&& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e.code();
  }
  ADD_FAILURE() << "no HostError thrown";
  return HostErrorCode{};
}

}  // namespace kestrel::testing
