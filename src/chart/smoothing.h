#pragma once
// Smoothing of a metric series for drawing: the exponential moving average the dashboard
// draws (web/src/lib/smoothing.ts), so that both show the same curve for the same weight.
#include <array>
#include <span>
#include <vector>

#include "chart/chart.h"

namespace ovk::chart {

// The weights the `s` key steps through, 0 (off) first.
inline constexpr std::array<double, 4> kSmoothingWeights = {0, 0.6, 0.9, 0.99};

// The weight after `weight` in kSmoothingWeights; off after the last and after a weight
// that is not in the list.
double nextSmoothing(double weight);

// The points with their values averaged: a starts at the first value and, for every point
// in order (the first included), a = (1 - weight) * value + weight * a becomes its value.
// Steps and times are kept. The arithmetic is the dashboard's: a NaN carries into every
// later value, an infinity too (and turns to NaN when the opposite infinity follows).
// Weight 0 returns the points unchanged.
std::vector<DataPoint> smooth(std::span<const DataPoint> points, double weight);

}  // namespace ovk::chart
