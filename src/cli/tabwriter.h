#pragma once
// Aligns tab-separated cells into columns: a column's width is its widest cell (in characters)
// over the block of consecutive lines that have it, plus a padding of 2; the text after a
// line's last tab is printed as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::cli {

class TabWriter {
 public:
  // Cells of column `from` on (counted from 0) are aligned to the right of their column,
  // the padding before them; a line's last cell too, when the line ends in a tab.
  explicit TabWriter(size_t rightFrom = SIZE_MAX) : rightFrom_(rightFrom) {}
  void write(std::string_view text);  // may hold several lines and partial lines
  std::string flush();                // the aligned text of everything written

 private:
  std::string buf_;
  size_t rightFrom_;
};

}  // namespace ovk::cli
