/*
 * Turns chart values into short label text, choosing the number format by magnitude, and converts
 * to and from the log scale. Log labels go back through inverseLogScale before formatting, while
 * DedupingFormatter wraps another formatter and remembers its last label.
 */
#include "chart/labels.h"

#include <cmath>

#include <fmt/format.h>

namespace ovk::chart {

std::string formatYLabel(double v) {
  // The sign is dropped only for choosing the format: -1500 takes the one-decimal branch and gives
  // "-1500.0".
  const double a = std::fabs(v);
  std::string s;
  if (a >= 10000) s = fmt::format("{:7.0f}", v);
  else if (a >= 1000) s = fmt::format("{:7.1f}", v);
  else if (a < 0.01 && v != 0) s = fmt::format("{:7.1e}", v);
  else s = fmt::format("{:7.2f}", v);
  if (s.size() > 7) s.resize(7);
  return s;
}

std::string formatLogYLabel(double v) { return formatYLabel(inverseLogScale(v)); }

std::string formatTimeLabel(double s) {
  if (s < 60) return fmt::format("{:.0f}s", s);
  if (s < 3600) return fmt::format("{:.1f}m", s / 60);
  return fmt::format("{:.1f}h", s / 3600);
}

std::string formatStepLabel(double v) { return fmt::format("{:.0f}", v); }

std::string formatCursorValue(double v) {
  const double a = std::fabs(v);
  if (v == 0) return "0";
  if (a >= 1000000) return fmt::format("{:.2f}M", v / 1000000);
  if (a >= 1000) return fmt::format("{:.2f}K", v / 1000);
  if (a >= 1) return fmt::format("{:.4f}", v);
  if (a >= 0.0001) return fmt::format("{:.6f}", v);
  return fmt::format("{:.2e}", v);
}

double applyLogScale(double v) {
  // The factor turns the natural logarithm into base 10: 100 gives about 4.605 * 0.4343 = 2.
  if (v > 0) return std::log(v) * 0.4342944819032518;
  return 0;
}

double inverseLogScale(double v) { return std::pow(10.0, v); }

std::string DedupingFormatter::Format(int /*offset*/, double value) {
  std::string s = format_(value);
  // A blanked repeat leaves lastLabel_ set, so "1", "1", "1", "2" comes out as "1", "", "", "2".
  if (s == lastLabel_) return {};
  lastLabel_ = s;
  return s;
}

}  // namespace ovk::chart
