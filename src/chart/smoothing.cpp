/*
 * Steps through the fixed smoothing weights and applies an exponential moving average to a copy of
 * the points.
 */
#include "chart/smoothing.h"

#include <algorithm>

namespace ovk::chart {

double nextSmoothing(double weight) {
  const auto* it = std::find(kSmoothingWeights.begin(), kSmoothingWeights.end(), weight);
  if (it == kSmoothingWeights.end() || ++it == kSmoothingWeights.end()) return kSmoothingWeights.front();
  return *it;
}

std::vector<DataPoint> smooth(std::span<const DataPoint> points, double weight) {
  std::vector<DataPoint> out(points.begin(), points.end());
  if (weight == 0 || out.empty()) return out;
  // Seeding with the first value leaves that point in place: at weight 0.6, values 1 and 2 become
  // 1 and 0.4 * 2 + 0.6 * 1 = 1.4.
  double a = out.front().Value;
  for (auto& p : out) {
    a = (1 - weight) * p.Value + weight * a;
    p.Value = a;
  }
  return out;
}

}  // namespace ovk::chart
