/*
 * Scales data points to braille dots, flips them so that larger y values sit higher, and merges
 * single dots into canvas cells.
 */
#include "chart/braille.h"

#include <cmath>

namespace ovk::chart {

bool nearestInt(double v, int& out) {
  // Checked before the cast, since converting a double outside the range of int is undefined.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  out = static_cast<int>(std::round(v));
  return true;
}

BrailleMapping::BrailleMapping(int w, int h, double minX, double maxX, double minY, double maxY)
    : w_(w), h_(h), minX_(minX), minY_(minY) {
  const double sx = maxX - minX;
  const double sy = maxY - minY;
  // 2w dots have 2w - 1 gaps between them, so maxX lands on the last dot: w = 10 over 0..100 gives
  // 0.19, and 100 maps to dot 19.
  qx_ = sx > 0 ? (2.0 * w - 1) / sx : 0;
  qy_ = sy > 0 ? (4.0 * h - 1) / sy : 0;
}

bool BrailleMapping::rawDot(double x, double y, int& col, int& row) const {
  int c = 0, r = 0;
  if (!nearestInt((x - minX_) * qx_, c) || !nearestInt((y - minY_) * qy_, r)) return false;
  col = c;
  row = 4 * h_ - 1 - r;
  return true;
}

bool BrailleMapping::dot(double x, double y, int& col, int& row) const {
  int c = 0, r = 0;
  if (!rawDot(x, y, c, r)) return false;
  if (c < 0 || c >= 2 * w_ || r < 0 || r >= 4 * h_) return false;
  col = c;
  row = r;
  return true;
}

void mergeDot(Canvas& canvas, int offX, int offY, int col, int row, uint16_t style) {
  const int x = offX + col / 2;
  const int y = offY + row / 4;
  if (!canvas.inside(x, y)) return;
  const char32_t cur = canvas.at(x, y);
  const char32_t base = isBraille(cur) ? cur : kBrailleBlank;
  canvas.set(x, y, base | brailleBit(col % 2, row % 4), style);
}

}  // namespace ovk::chart
