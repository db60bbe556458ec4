#include "chart/path.h"

namespace ovk::chart {

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// Adds directions to a cell, united with the line character already there.
void addDirs(Canvas& canvas, int x, int y, uint8_t dirs, uint16_t style) {
  if (!canvas.inside(x, y) || dirs == 0) return;
  const uint8_t all = static_cast<uint8_t>(lineDirsOf(canvas.at(x, y)) | dirs);
  canvas.set(x, y, lineCharFor(all), style);
}

// Directions a step from `a` to `b` gives to `a` (toward b) and to `b` (back toward a).
// A diagonal step leaves `a` horizontally and enters `b` vertically through the corner cell
// (b.x, a.y).
void stepDirs(CellPos a, CellPos b, uint8_t& fromA, uint8_t& intoB) {
  const int dx = sign(b.x - a.x);
  const int dy = sign(b.y - a.y);
  fromA = 0;
  intoB = 0;
  if (dx != 0) fromA = dx > 0 ? kDirRight : kDirLeft;
  else if (dy != 0) fromA = dy > 0 ? kDirDown : kDirUp;
  if (dy != 0) intoB = dy > 0 ? kDirUp : kDirDown;
  else if (dx != 0) intoB = dx > 0 ? kDirLeft : kDirRight;
}

}  // namespace

char32_t lineCharFor(uint8_t dirs) {
  static constexpr char32_t kChars[16] = {
      0,       // none
      0x2575,  // U        ╵
      0x2577,  // D        ╷
      0x2502,  // U D      │
      0x2574,  // L        ╴
      0x256F,  // U L      ╯
      0x256E,  // D L      ╮
      0x2524,  // U D L    ┤
      0x2576,  // R        ╶
      0x2570,  // U R      ╰
      0x256D,  // D R      ╭
      0x251C,  // U D R    ├
      0x2500,  // L R      ─
      0x2534,  // U L R    ┴
      0x252C,  // D L R    ┬
      0x253C,  // all      ┼
  };
  return kChars[dirs & 15];
}

uint8_t lineDirsOf(char32_t ch) {
  switch (ch) {
    case 0x2575: return kDirUp;
    case 0x2577: return kDirDown;
    case 0x2574: return kDirLeft;
    case 0x2576: return kDirRight;
    case 0x2500: return kDirLeft | kDirRight;
    case 0x2502: return kDirUp | kDirDown;
    case 0x256D: case 0x250C: return kDirDown | kDirRight;
    case 0x256E: case 0x2510: return kDirDown | kDirLeft;
    case 0x2570: case 0x2514: return kDirUp | kDirRight;
    case 0x256F: case 0x2518: return kDirUp | kDirLeft;
    case 0x252C: return kDirDown | kDirLeft | kDirRight;
    case 0x2534: return kDirUp | kDirLeft | kDirRight;
    case 0x251C: return kDirUp | kDirDown | kDirRight;
    case 0x2524: return kDirUp | kDirDown | kDirLeft;
    case 0x253C: return kDirUp | kDirDown | kDirLeft | kDirRight;
    default: return 0;
  }
}

void drawRoundedPath(Canvas& canvas, std::span<const CellPos> path, uint16_t style) {
  const std::size_t n = path.size();
  if (n < 2) return;
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t dirs = 0;
    uint8_t fromA = 0, intoB = 0;
    if (i > 0) {
      stepDirs(path[i - 1], path[i], fromA, intoB);
      dirs |= intoB;
    }
    if (i + 1 < n) {
      stepDirs(path[i], path[i + 1], fromA, intoB);
      dirs |= fromA;
    }
    addDirs(canvas, path[i].x, path[i].y, dirs, style);
  }
  // Corners of diagonal steps, after the path's own cells: the corner joins the earlier
  // cell (to its side) with the later cell (above or below it).
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const CellPos a = path[i], b = path[i + 1];
    const int dx = sign(b.x - a.x), dy = sign(b.y - a.y);
    if (dx == 0 || dy == 0) continue;
    const uint8_t dirs = static_cast<uint8_t>((dx > 0 ? kDirLeft : kDirRight) | (dy > 0 ? kDirDown : kDirUp));
    addDirs(canvas, b.x, a.y, dirs, style);
  }
}

}  // namespace ovk::chart
