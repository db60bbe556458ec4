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

}  // namespace
}  // namespace ovk::cli
