// Every test runs in the main thread's single-threaded apartment.

#include <gtest/gtest.h>
#include <objbase.h>

namespace {

class Apartment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

[[maybe_unused]] ::testing::Environment* const kApartment =
    ::testing::AddGlobalTestEnvironment(new Apartment);

}  // namespace
