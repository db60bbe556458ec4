#include <gtest/gtest.h>

#include "cli/tabwriter.h"

namespace ovk::cli {
namespace {

std::string align(const std::string& text) {
  TabWriter tw;
  tw.write(text);
  return tw.flush();
}

TEST(TabWriter, ColumnsFollowTheWidestCellPlusTwo) {
  EXPECT_EQ(align("PROJECT\tRUNS\tLAST UPDATED\n-------\t----\t------------\nx\t3\t2024-01-02 03:04\n"),
            "PROJECT  RUNS  LAST UPDATED\n"
            "-------  ----  ------------\n"
            "x        3     2024-01-02 03:04\n");
}

TEST(TabWriter, BlocksEndAtLinesWithoutTheColumnAndWidthCountsCharacters) {
  EXPECT_EQ(align("  a:\t1\n  longer:\t2\nplain\n  b:\t3\n  é:\tx\n"),
            "  a:       1\n"
            "  longer:  2\n"
            "plain\n"
            "  b:  3\n"
            "  é:  x\n");
}

// Columns from the one given on keep their text to the right, the padding before it.
TEST(TabWriter, RightAlignedColumns) {
  TabWriter tw(1);
  tw.write("name\tv\t\nlonger\t12345\t\n");
  EXPECT_EQ(tw.flush(), "name          v\nlonger    12345\n");
}

}  // namespace

}  // namespace ovk::cli
