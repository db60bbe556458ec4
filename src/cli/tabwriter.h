#pragma once
// Aligns tab-separated cells into columns: a column's width is its widest cell (in characters)
// over the block of consecutive lines that have it, plus a padding of 2; the text after a
// line's last tab is printed as it is.
#include <string>
#include <string_view>
#include <vector>

namespace ovk::cli {

class TabWriter {
 public:
  void write(std::string_view text);  // may hold several lines and partial lines
  std::string flush();                // the aligned text of everything written

 private:
  std::string buf_;
};

}  // namespace ovk::cli
