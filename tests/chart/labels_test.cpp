/*
 * Pins the exact text that chart numbers turn into: value, time and step axis labels, the cursor
 * read-out, and the conversions to and from the log scale. Tables compare literal strings with
 * their padding, so a change of width, rounding or unit fails here. The last test wraps a step
 * formatter to check that repeated labels go blank, which depends on the order of the calls.
 */
#include "chart/labels.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ovk::chart {
namespace {

struct Case {
  double in;
  const char* want;
};

TEST(FormatYLabel, Table) {
  // Text is right-aligned in seven characters and cut beyond that: -0.001 would need eight for
  // "-1.0e-03", so its last digit is lost.
  const Case cases[] = {
      {0.5, "   0.50"},     {1234.5, " 1234.5"},  {12345.6, "  12346"},   {0.001, "1.0e-03"},
      {-0.001, "-1.0e-0"},  {0, "   0.00"},      {12345678, "1234567"},  {-12.5, " -12.50"},
      {9999.94, " 9999.9"}, {0.01, "   0.01"},    {-0.0, "  -0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatYLabel(c.in), c.want) << c.in;
}

TEST(FormatYLabel, AlwaysSevenCharacters) {
  for (double v : {1e300, -1e300, 1e-300, 123456789.0, -0.00001, 5.0, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(formatYLabel(v).size(), 7u) << v;
  }
}

TEST(FormatLogYLabel, ShowsTheValueNotItsLogarithm) {
  EXPECT_EQ(formatLogYLabel(2), " 100.00");
  EXPECT_EQ(formatLogYLabel(0), "   1.00");
  EXPECT_EQ(formatLogYLabel(-3), "1.0e-03");
}

TEST(FormatTimeLabel, Table) {
  // Hours are the largest unit here: 95000 / 3600 is 26.39, hence "26.4h" and not a day count.
  const Case cases[] = {{59.4, "59s"}, {60, "1.0m"}, {3594, "59.9m"}, {3600, "1.0h"}, {95000, "26.4h"}, {0, "0s"}};
  for (const auto& c : cases) EXPECT_EQ(formatTimeLabel(c.in), c.want) << c.in;
}

TEST(FormatCursorValue, Table) {
  const Case cases[] = {
      {0, "0"},           {1234567, "1.23M"},      {-2500, "-2.50K"},  {999.99, "999.9900"},
      {3.14159, "3.1416"}, {0.00123, "0.001230"}, {0.00001234, "1.23e-05"}, {0.123456, "0.123456"},
      {-1, "-1.0000"},    {1000, "1.00K"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatCursorValue(c.in), c.want) << c.in;
}

TEST(FormatStepLabel, NoDecimals) {
  EXPECT_EQ(formatStepLabel(0), "0");
  EXPECT_EQ(formatStepLabel(11.6), "12");
  EXPECT_EQ(formatStepLabel(2.5), "2");  // ties to even, as printf does
}

TEST(LogScale, Base10OfPositiveValuesOnly) {
  EXPECT_DOUBLE_EQ(applyLogScale(100), 2);
  EXPECT_DOUBLE_EQ(applyLogScale(0.001), -3);
  EXPECT_EQ(applyLogScale(0), 0);
  EXPECT_EQ(applyLogScale(-3), 0);
  EXPECT_DOUBLE_EQ(inverseLogScale(2), 100);
}

TEST(DedupingFormatter, RepeatsAreBlank) {
  DedupingFormatter f([](double v) { return formatStepLabel(v); });
  std::vector<std::string> got;
  // 0.2 rounds to "0" again and is blank. 0.1 shows "0" once more because only the label just
  // before it, "1", is compared.
  for (double v : {0.0, 0.2, 0.6, 1.0, 1.4, 0.1}) got.push_back(f.Format(0, v));
  EXPECT_EQ(got, (std::vector<std::string>{"0", "", "1", "", "", "0"}));
}

}  // namespace
}  // namespace ovk::chart
