/*
 * Checks that GUID text in braces turns into 16 bytes and back without loss, that GUIDs can be
 * ordered, and that malformed text throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/guid.h"

namespace kestrel {
namespace {

TEST(GuidTest, ParsesEitherCaseAndPrintsUpperCaseWithBraces) {
  const Guid g = Guid::Parse("{00020400-0000-0000-c000-000000000046}");
  EXPECT_EQ(g.bytes[0], 0x00);
  EXPECT_EQ(g.bytes[1], 0x02);
  EXPECT_EQ(g.bytes[2], 0x04);
  // Bytes follow the order of the text, so the fourth group starts at index 8, and the lower-case
  // c0 reads as 0xC0.
  EXPECT_EQ(g.bytes[8], 0xC0);
  EXPECT_EQ(g.bytes[15], 0x46);
  EXPECT_EQ(g.ToString(), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(Guid::Parse(g.ToString()), g);
  EXPECT_EQ(Guid::Parse("{ABCDEF01-2345-6789-ABCD-EF0123456789}").ToString(),
            "{ABCDEF01-2345-6789-ABCD-EF0123456789}");
  // The two differ only in the last byte, so the comparison has to reach it.
  EXPECT_LT(Guid::Parse("{00000000-0000-0000-0000-000000000001}"),
            Guid::Parse("{00000000-0000-0000-0000-000000000002}"));
}

TEST(GuidTest, RejectsMalformedText) {
  const char* const bad[] = {
      "",
      "00020400-0000-0000-C000-000000000046",     // no braces
      "{00020400-0000-0000-C000-00000000004}",    // one digit short
      "{00020400-0000-0000-C000-0000000000466}",  // one digit long
      "{0002040-00000-0000-C000-000000000046}",   // dash misplaced
      "{00020400-0000-0000-C000-00000000004G}",   // not hex
      "{00020400x0000-0000-C000-000000000046}",   // not a dash
      "(00020400-0000-0000-C000-000000000046)",
      "{000204000000-0000-C000-0000000000460-}",
  };
  // The loop prints the text at fault, as the entries have no names.
  for (const char* text : bad) EXPECT_THROW((void)Guid::Parse(text), std::invalid_argument) << text;
}

}  // namespace
}  // namespace kestrel
