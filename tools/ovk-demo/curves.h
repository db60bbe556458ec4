#pragma once
// Realistic-looking metric curves for generated runs: decaying losses, saturating
// accuracies, warm-up-then-cosine learning rates, noisy gauges. Deterministic per seed.
#include <cstdint>
#include <random>
#include <string>

namespace ovk::demo {

enum class CurveKind { Loss, Accuracy, LearningRate, Gauge, Counter };

struct Curve {
  CurveKind kind = CurveKind::Gauge;
  double start = 1.0;   // value at step 0 (loss, gauge level)
  double end = 0.1;     // asymptote (loss floor, final accuracy, final lr)
  double scale = 1.0;   // steps over which most of the change happens
  double noise = 0.02;  // relative noise
  int64_t warmup = 0;   // learning-rate warm-up steps
  int64_t total = 1;    // total steps (cosine schedule length)
};

// The curve's value at `step`, with noise drawn from `rng`.
double curveValue(const Curve& c, int64_t step, std::mt19937_64& rng);

// A curve suited to a metric name ("train/loss", "val/accuracy", "lr", ...), varied by `seed`.
Curve curveForMetric(const std::string& name, int64_t totalSteps, uint64_t seed);

}  // namespace ovk::demo
