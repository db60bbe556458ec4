#pragma once
// The content of the demonstration log directory and the live-run driver.
#include <cstdint>
#include <string>

#include "common/error.h"

namespace ovk::demo {

struct DemoOptions {
  std::string out;              // the log directory to write into (created when missing)
  std::string size = "small";   // small | bench | bench-runs | bench-big
  int64_t now = 0;              // Unix seconds taken as "now" (0: the current time)
  uint64_t seed = 20240607;     // identifiers and curves derive from it
};

// small: three projects, runs in every status (one running, sampled up to `now`), metrics
// with "/" in their names, configurations, tags, git and system info, a continuation and
// two sweeps. bench-runs: 4 projects x 50 runs x 10 metrics x 5,000 samples. bench-big: one
// run with a 1,000,000-sample series. bench: both.
Status writeDemoLogDir(const DemoOptions& opts);

// Appends one sample per metric of the run folder's run.db every `intervalMs`, continuing
// each curve, until `ticks` ticks have passed (0: until interrupted).
Status runLive(const std::string& runDir, int64_t intervalMs, int64_t ticks);

}  // namespace ovk::demo
