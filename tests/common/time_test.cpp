/*
 * Checks how Time turns RFC 3339 text and Unix seconds into a value and back into text. The cases
 * parse a string, then compare the printed form, so a parser and a formatter that disagree show up
 * as a changed string.
 */
#include <gtest/gtest.h>

#include "common/time.h"
#include "support/system.h"

namespace ovk {
namespace {

TEST(Time, ZeroTimeForm) {
  Time z;
  EXPECT_TRUE(z.isZero());
  EXPECT_EQ(z.rfc3339(), "0001-01-01T00:00:00Z");
}

TEST(Time, ParseAndFormatRoundTripsInTheOwnOffset) {
  // The fractions have no trailing zeros, since the text must come back unchanged.
  const char* cases[] = {
      "2024-03-05T07:08:09Z",
      "2024-03-05T07:08:09.5+02:00",
      "2024-03-05T07:08:09.123456789-05:30",
      "1969-12-31T23:59:59.000000001Z",
      "2000-02-29T00:00:00+14:00",
  };
  for (const char* c : cases) {
    auto t = Time::parse(c);
    ASSERT_TRUE(t) << c;
    EXPECT_EQ(t->rfc3339(), c);
  }
  auto t = *Time::parse("2024-03-05T07:08:09.120+02:00");
  // The zero at the end of .120 is dropped in print, and 07:08:09 at +02:00 counts as 05:08:09
  // UTC.
  EXPECT_EQ(t.rfc3339(), "2024-03-05T07:08:09.12+02:00");
  EXPECT_EQ(t.unixSeconds(), 1709615289);
  EXPECT_EQ(t.shortDate(), "2024-03-05 07:08");
  EXPECT_EQ(t.longDate(), "2024-03-05 07:08:09");
  EXPECT_EQ(t.inUTC().rfc3339(), "2024-03-05T05:08:09.12Z");
}

TEST(Time, RejectsMalformedText) {
  for (const char* c : {"", "2024-03-05", "2024-13-05T00:00:00Z", "2024-02-30T00:00:00Z", "2024-03-05T07:08:09",
                        "2024-03-05T07:08:09+0200", "2024-03-05T07:08:09Zjunk", "2024-03-05T07:08:09.Z",
                        "2026-01-02 03:04:05Z", "2026-01-02_03:04:05Z"})
    EXPECT_FALSE(Time::parse(c)) << c;
  // Lower-case t and z are accepted but printed in upper case.
  auto lower = Time::parse("2026-01-02t03:04:05z");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->rfc3339(), "2026-01-02T03:04:05Z");
}

TEST(Time, FromUnixFloatTruncatesTowardZero) {
  // The result is printed in the local zone, so the Z expected below needs UTC set first.
  ovk::testing::setTimeZone("UTC");
  EXPECT_EQ(Time::fromUnixFloatLocal(1.75).rfc3339(), "1970-01-01T00:00:01.75Z");
  Time neg = Time::fromUnixFloatLocal(-1.5);
  EXPECT_EQ(neg.unixNanos(), -1500000000);
  EXPECT_TRUE(Time::fromUnixFloatLocal(std::numeric_limits<double>::quiet_NaN()).isZero());
}

}  // namespace
}  // namespace ovk
