#include "chart/line.h"

namespace ovk::chart {

void expandConnectedPoints(const std::vector<CellPos>& points, std::vector<CellPos>& out) {
  out.clear();
  if (points.size() < 2) {
    out = points;
    return;
  }
  out.push_back(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const CellPos prev = points[i - 1];
    const CellPos cur = points[i];
    // The walk starts at `prev`, so the line never needs reversing; its first cell is prev.
    bool first = true;
    forEachLineCell(prev.x, prev.y, cur.x, cur.y, [&](int x, int y) {
      if (first) {
        first = false;
        return;
      }
      const CellPos c{x, y};
      if (!(c == out.back())) out.push_back(c);
    });
  }
}

std::vector<CellPos> expandConnectedPoints(const std::vector<CellPos>& points) {
  std::vector<CellPos> out;
  expandConnectedPoints(points, out);
  return out;
}

}  // namespace ovk::chart
