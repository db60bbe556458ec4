#pragma once
// Drawing a path of cells with rounded box-drawing characters. Each cell shows the set of
// directions (up, down, left, right) towards its neighbours in the path; a diagonal step gets
// an extra rounded corner; a cell that already holds a line character unites both direction
// sets, so crossing paths form junctions.
#include <cstdint>
#include <span>

#include "chart/canvas.h"
#include "chart/line.h"

namespace ovk::chart {

// The sides a line leaves a cell by, as bits of a direction set.
inline constexpr uint8_t kDirUp = 1;
inline constexpr uint8_t kDirDown = 2;
inline constexpr uint8_t kDirLeft = 4;
inline constexpr uint8_t kDirRight = 8;

// The rounded line character of a direction set (╵ ╷ ╴ ╶ ─ │ ╭ ╮ ╰ ╯ ┬ ┴ ├ ┤ ┼); 0 for none.
char32_t lineCharFor(uint8_t dirs);
// The direction set of a line character (square corners included); 0 for anything else.
uint8_t lineDirsOf(char32_t ch);

// Draws the path (consecutive cells neighbours, as expandConnectedPoints gives) in `style`.
// Fewer than two cells draw nothing.
void drawRoundedPath(Canvas& canvas, std::span<const CellPos> path, uint16_t style);

}  // namespace ovk::chart
