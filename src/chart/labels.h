#pragma once
// Number formats of the chart's axis labels and cursor read-out, and the log scale.
#include <functional>
#include <string>

namespace ovk::chart {

// Always exactly 7 characters, right-aligned: 2 decimals ("   0.25"); from 10000 no decimals,
// from 1000 one; below 0.01 (but not 0) scientific with one decimal ("1.0e-03"). Longer
// results are cut to their first 7 characters.
std::string formatYLabel(double v);
// formatYLabel of 10^v: a log-scaled axis is labelled with the values, not their logarithms.
std::string formatLogYLabel(double v);
// Seconds as "59s", "1.0m" (under an hour) or "26.4h".
std::string formatTimeLabel(double seconds);
// The step labels: the value rounded to a whole number ("12").
std::string formatStepLabel(double v);
// "0", "1.23M", "-2.50K", "3.1416", "0.001230", "1.23e-05" by magnitude.
std::string formatCursorValue(double v);

// Base-10 logarithm for v > 0, 0 otherwise.
double applyLogScale(double v);
double inverseLogScale(double v);

// A label formatter that returns the empty text for a label equal to the last one it
// returned, so runs of equal labels are shown once.
class DedupingFormatter {
 public:
  explicit DedupingFormatter(std::function<std::string(double)> format) : format_(std::move(format)) {}
  // The offset (label position) is not used.
  std::string Format(int offset, double value);

 private:
  std::string lastLabel_;
  std::function<std::string(double)> format_;
};

}  // namespace ovk::chart
