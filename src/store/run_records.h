#pragma once
// What FindRuns keeps of the runs it read, so that filtering and sorting thousands of runs
// does not read thousands of files on every call: each run folder's meta.json and
// config.json, parsed, and its metric aggregates. A record read within the last `fresh` is
// used as it is; an older one is checked (the files' identity, size and time; the metrics
// index's signature) and read again only when something changed.
//
// Threading: every operation may be called from many threads at once.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/error.h"
#include "store/files.h"
#include "store/run_filter.h"
#include "store/run_meta.h"

namespace ovk::store::detail {

// A run folder as read: meta.json (with the folder set) and config.json (in the run's
// Config).
struct RunRecord {
  RunMeta meta;
  FileStat metaStat;
  std::optional<FileStat> configStat;  // none when there is no config.json
};

// A run's metric aggregates by name and the time of its newest sample (none without).
struct RunMetrics {
  std::map<std::string, MetricFacts> byName;
  std::optional<double> lastTime;
};

class RunRecords {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RunRecords(Clock::duration fresh) : fresh_(fresh) {}
  // Records beyond this many are all dropped (folders removed since leave records behind).
  static constexpr size_t kMaxRecords = 50000;

  // The record of the run folder `dir`, or nothing when it holds no valid meta.json. Fails
  // only when the process ran out of descriptors or memory.
  Result<std::shared_ptr<const RunRecord>> folder(const std::string& dir, Clock::time_point now);
  // The metrics kept for `dir` when computed within `fresh` of `now`; else null.
  std::shared_ptr<const RunMetrics> freshMetrics(const std::string& dir, Clock::time_point now);
  void keepMetrics(const std::string& dir, std::shared_ptr<const RunMetrics> metrics, Clock::time_point now);

 private:
  template <class T>
  struct Kept {
    std::shared_ptr<const T> value;
    Clock::time_point checked;
  };
  const Clock::duration fresh_;
  std::mutex mu_;
  std::unordered_map<std::string, Kept<RunRecord>> records_;
  std::unordered_map<std::string, Kept<RunMetrics>> metrics_;
};

}  // namespace ovk::store::detail
