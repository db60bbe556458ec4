/*
 * Lays out tab-separated text in two passes. flush splits the buffer into cells with their widths;
 * Formatter then recurses column by column, with the widths of the columns to the left on a stack.
 * A line's last cell belongs to no column, so it is never padded.
 */
#include "cli/tabwriter.h"

namespace ovk::cli {

namespace {

constexpr size_t kPadding = 2;

struct Cell {
  std::string text;
  size_t width;
};
using Line = std::vector<Cell>;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): a two-byte letter has width
// 1.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

class Formatter {
 public:
  Formatter(std::vector<Line> lines, size_t rightFrom) : lines_(std::move(lines)), rightFrom_(rightFrom) {}
  std::string run() {
    format(0, lines_.size());
    return std::move(out_);
  }

 private:
  void writeLines(size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      const Line& line = lines_[i];
      for (size_t j = 0; j < line.size(); j++) {
        size_t pad = j < widths_.size() ? widths_[j] - line[j].width : 0;
        if (j >= rightFrom_) out_.append(pad, ' ');
        out_ += line[j].text;
        if (j < rightFrom_) out_.append(pad, ' ');
      }
      if (i + 1 < lines_.size() || !lastLinePartial_) out_ += '\n';
    }
  }

  void format(size_t line0, size_t line1) {
    size_t column = widths_.size();
    for (size_t cur = line0; cur < line1; cur++) {
      if (column + 1 >= lines_[cur].size()) continue;
      // The lines before the block have no cell in this column; they go out first to keep the
      // input's order.
      writeLines(line0, cur);
      line0 = cur;
      size_t width = 0;
      for (; cur < line1; cur++) {
        const Line& line = lines_[cur];
        if (column + 1 >= line.size()) break;
        // Cells of 2 and 4 characters give a width of 4 + 2 = 6, so the shorter one gets 4 spaces.
        width = std::max(width, line[column].width + kPadding);
      }
      widths_.push_back(width);
      format(line0, cur);
      widths_.pop_back();
      // The line that ended the block has no cell in this column, so skipping it is safe.
      line0 = cur;
    }
    writeLines(line0, line1);
  }

 public:
  bool lastLinePartial_ = false;

 private:
  std::vector<Line> lines_;
  size_t rightFrom_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

void TabWriter::write(std::string_view text) { buf_.append(text); }

std::string TabWriter::flush() {
  std::vector<Line> lines;
  Line cur;
  std::string cell;
  for (char c : buf_) {
    if (c == '\t') {
      cur.push_back({cell, runeCount(cell)});
      cell.clear();
    } else if (c == '\n') {
      cur.push_back({cell, runeCount(cell)});
      cell.clear();
      lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cell += c;
    }
  }
  // A last line without a newline is kept, and run then adds none; a trailing tab counts too, as
  // it leaves a cell in cur.
  bool partial = !cell.empty() || !cur.empty();
  if (partial) {
    cur.push_back({cell, runeCount(cell)});
    lines.push_back(std::move(cur));
  }
  buf_.clear();
  Formatter f(std::move(lines), rightFrom_);
  f.lastLinePartial_ = partial;
  return f.run();
}

}  // namespace ovk::cli
