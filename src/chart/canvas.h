#pragma once
// A grid of character cells, each with one code point and one style, that renders as styled
// terminal text. Column 0 is the left edge, row 0 the top. Writes outside the grid are
// dropped. Styles are interned in a small table so a cell is two words and rendering emits
// one escape sequence per run of equally styled cells.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "termui/style.h"

namespace ovk::chart {

struct Cell {
  char32_t ch = 0;  // 0: empty, shown as a space
  uint16_t style = 0;  // index into the canvas's style table; 0 is the plain style
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height) { reset(width, height); }

  // Empties every cell and sets the size; storage is reused.
  void reset(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The id of a style in this canvas's table (added on first use).
  uint16_t styleId(const termui::Style& s);
  const termui::Style& style(uint16_t id) const { return styles_[id]; }

  // The cell at (x, y); an empty cell for positions outside.
  Cell cell(int x, int y) const { return inside(x, y) ? cells_[idx(x, y)] : Cell{}; }
  char32_t at(int x, int y) const { return cell(x, y).ch; }
  bool empty(int x, int y) const { return at(x, y) == 0; }
  const termui::Style& styleAt(int x, int y) const { return styles_[cell(x, y).style]; }

  void set(int x, int y, char32_t ch, uint16_t style) {
    if (inside(x, y)) cells_[idx(x, y)] = Cell{ch, style};
  }
  void setStyle(int x, int y, uint16_t style) {
    if (inside(x, y)) cells_[idx(x, y)].style = style;
  }
  // Writes the code points of a UTF-8 text rightwards from (x, y), one per cell.
  void write(int x, int y, std::string_view utf8, uint16_t style);

  // H lines of W cells joined by "\n" (none after the last); empty cells are spaces.
  std::string render() const;
  void renderTo(std::string& out) const;
  // The same without styles: what the terminal would show.
  std::string plain() const;

 private:
  std::size_t idx(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
  std::vector<termui::Style> styles_{termui::Style()};
  mutable std::vector<std::string> sgr_;  // per style id, refreshed on each render
};

}  // namespace ovk::chart
