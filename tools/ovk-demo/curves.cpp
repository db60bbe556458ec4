/*
 * Turns a metric name into curve parameters and evaluates them step by step into plausible
 * training series. curveForMetric picks a shape by matching the name and draws its parameters from
 * a generator seeded by the caller; curveValue then computes one point, taking its noise from a
 * second generator that the caller owns. Both consume random numbers in a fixed order, so adding
 * or moving a draw changes the output for a given seed.
 */
#include "curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovk::demo {

double curveValue(const Curve& c, int64_t step, std::mt19937_64& rng) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  double s = double(step);
  double base = 0;
  switch (c.kind) {
    case CurveKind::Loss:
      base = c.end + (c.start - c.end) * std::exp(-s / c.scale);
      return std::max(1e-6, base * (1.0 + c.noise * gauss(rng)));
    case CurveKind::Accuracy:
      base = c.start + (c.end - c.start) * (1.0 - std::exp(-s / c.scale));
      return std::clamp(base + c.noise * gauss(rng), 0.0, 1.0);
    case CurveKind::LearningRate: {
      // Step 0 already gets one share of the peak: with warmup 100 the rate climbs from start/100
      // at step 0 to start at step 99.
      if (c.warmup > 0 && step < c.warmup) return c.start * (s + 1) / double(c.warmup);
      double t = double(step - c.warmup) / double(std::max<int64_t>(1, c.total - c.warmup));
      // Past the schedule's end t is held at 1, where cos(pi) = -1 leaves the rate at end instead
      // of letting it rise again.
      return c.end + 0.5 * (c.start - c.end) * (1.0 + std::cos(std::numbers::pi * std::min(1.0, t)));
    }
    case CurveKind::Gauge:
      return c.start * (1.0 + c.noise * gauss(rng)) + (c.end - c.start) * std::min(1.0, s / c.scale);
    case CurveKind::Counter:
      return std::floor(s / c.scale);
  }
  return 0;
}

Curve curveForMetric(const std::string& name, int64_t totalSteps, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double scale = std::max(10.0, double(totalSteps) * (0.15 + 0.2 * u(rng)));
  Curve c;
  c.total = totalSteps;
  c.scale = scale;
  bool val = name.find("val") != std::string::npos;
  if (name.find("loss") != std::string::npos || name == "perplexity") {
    c.kind = CurveKind::Loss;
    c.start = 2.0 + 1.5 * u(rng);
    c.end = 0.05 + 0.3 * u(rng) + (val ? 0.08 : 0.0);
    c.noise = val ? 0.03 : 0.06;
    if (name == "perplexity") {
      c.start = 800 + 400 * u(rng);
      c.end = 12 + 10 * u(rng);
    }
  } else if (name.find("acc") != std::string::npos || name.find("f1") != std::string::npos) {
    c.kind = CurveKind::Accuracy;
    c.start = 0.05 + 0.1 * u(rng);
    c.end = 0.80 + 0.17 * u(rng) - (val ? 0.04 : 0.0);
    c.noise = val ? 0.008 : 0.015;
  } else if (name == "lr" || name.ends_with("/lr")) {
    c.kind = CurveKind::LearningRate;
    c.start = std::pow(10.0, -4.0 + 1.5 * u(rng));
    c.end = c.start * 0.01;
    c.warmup = std::max<int64_t>(1, totalSteps / 20);
  } else if (name == "epoch") {
    c.kind = CurveKind::Counter;
    // Ten epochs per run: 2000 steps give a scale of 200, so step 1999 reads 9.
    c.scale = std::max(1.0, double(totalSteps) / 10.0);
  } else {
    c.kind = CurveKind::Gauge;
    c.start = name.find("util") != std::string::npos ? 0.7 + 0.25 * u(rng) : 1.0 + 10.0 * u(rng);
    c.end = c.start * (0.8 + 0.4 * u(rng));
    c.noise = 0.05;
  }
  return c;
}

}  // namespace ovk::demo
