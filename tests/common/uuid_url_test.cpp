/*
 * Checks identifier parsing and URL escaping as plain functions, with text in and text or a
 * refusal out. Accepted spellings of one identifier must end in the same canonical text.
 */
#include <gtest/gtest.h>

#include "common/url.h"
#include "common/uuid.h"

namespace ovk {
namespace {

TEST(Uuid, AcceptedFormsGiveCanonicalText) {
  const char* want = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";
  // Upper case, braces, the urn prefix and missing dashes are taken on input and gone from the
  // output.
  for (const char* c : {"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff", "3F2A0B1C-D4E5-46F7-8899-AABBCCDDEEFF",
                        "{3f2a0b1c-d4e5-46f7-8899-aabbccddeeff}", "urn:uuid:3f2a0b1c-d4e5-46f7-8899-aabbccddeeff",
                        "3f2a0b1cd4e546f78899aabbccddeeff"}) {
    auto u = Uuid::parse(c);
    ASSERT_TRUE(u) << c;
    EXPECT_EQ(u->str(), want);
  }
  // Refused are empty and short text, a g as last digit, and an underscore where a dash belongs.
  for (const char* c : {"", "3f2a", "3f2a0b1c-d4e5-46f7-8899-aabbccddeefg", "3f2a0b1c_d4e5-46f7-8899-aabbccddeeff"})
    EXPECT_FALSE(Uuid::parse(c)) << c;
  EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(Url, PathSegmentEscapingAndDecoding) {
  EXPECT_EQ(pathEscape("train/loss acc%"), "train%2Floss%20acc%25");
  // Dots are left alone, so escaping does not neutralise a parent-directory segment.
  EXPECT_EQ(pathEscape(".."), "..");
  EXPECT_EQ(queryEscape("a b&c"), "a+b%26c");
  EXPECT_EQ(pathUnescape("train%2Floss").value(), "train/loss");
  EXPECT_EQ(queryUnescape("a+b").value(), "a b");
  EXPECT_FALSE(pathUnescape("bad%2"));
  EXPECT_FALSE(pathUnescape("bad%zz"));
}

}  // namespace
}  // namespace ovk
