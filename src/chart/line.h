#pragma once
// The cells of a straight line between two cells (Bresenham's algorithm), from the first
// point to the second, both included.
#include <cstdlib>
#include <vector>

namespace ovk::chart {

struct CellPos {
  int x = 0;
  int y = 0;
  bool operator==(const CellPos&) const = default;
};

// Calls f(x, y) for each cell of the line from (x0, y0) to (x1, y1), in order.
template <class F>
void forEachLineCell(int x0, int y0, int x1, int y1, F&& f) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (true) {
    f(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// The path through `points` with each gap filled by the cells of a straight line, so that
// consecutive cells are neighbours (diagonals included) and never equal. Fewer than two
// points are returned unchanged. `out` is cleared first (its storage is reused).
void expandConnectedPoints(const std::vector<CellPos>& points, std::vector<CellPos>& out);
std::vector<CellPos> expandConnectedPoints(const std::vector<CellPos>& points);

}  // namespace ovk::chart
