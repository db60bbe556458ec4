#pragma once
// Braille dot grids: a plot of w x h cells has 2w x 4h dots over a data window; each cell's
// eight dots are one character of the Unicode braille block (U+2800 plus the dot bits).
#include <cstdint>

#include "chart/canvas.h"

namespace ovk::chart {

inline constexpr char32_t kBrailleBlank = 0x2800;
inline constexpr char32_t kBrailleFull = 0x28FF;

inline bool isBraille(char32_t ch) { return ch >= kBrailleBlank && ch <= kBrailleFull; }

// Bit of dot (column within cell 0..1, row within cell 0..3): left column 0x01 0x02 0x04 0x40,
// right column 0x08 0x10 0x20 0x80, top to bottom.
inline uint8_t brailleBit(int col, int row) {
  static constexpr uint8_t kBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return kBits[col & 1][row & 3];
}

// Nearest integer, halves away from zero. False for values that are not finite or too large
// to be a position, which callers treat as "outside".
bool nearestInt(double v, int& out);

// Maps data points to dots of a grid of w x h cells over minX..maxX x minY..maxY.
class BrailleMapping {
 public:
  BrailleMapping(int w, int h, double minX, double maxX, double minY, double maxY);
  // The dot of (x, y); false when it falls outside the grid (or cannot be computed).
  bool dot(double x, double y, int& col, int& row) const;
  // The same without the bounds check; false only when the position cannot be computed.
  bool rawDot(double x, double y, int& col, int& row) const;

 private:
  int w_, h_;
  double minX_, minY_;
  double qx_, qy_;  // dots per data unit; 0 for a window without positive span
};

// Sets one dot of a grid drawn at cell (offX, offY) of the canvas: a cell already holding a
// braille character gets the dot added, any other content is replaced; the cell takes `style`.
// Setting dots one by one gives the same cells as drawing a whole fresh grid, since blank
// patterns are never drawn.
void mergeDot(Canvas& canvas, int offX, int offY, int col, int row, uint16_t style);

}  // namespace ovk::chart
