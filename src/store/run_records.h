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

// A run's metric aggregates by name and the time of its newest sample (none without), with
// the state of its database files when they were read.
struct RunMetrics {
  std::map<std::string, MetricFacts> byName;
  std::optional<double> lastTime;
  std::optional<FileStat> db, wal;  // run.db and run.db-wal, stat'ed before the read
  int64_t readAtNs = 0;             // wall time of that stat, Unix nanoseconds
  // True when files stat'ed now as `db` and `wal` cannot have changed since the read: the
  // same identity, size and time, and a time well before the read, so that no write fell
  // into the same tick of the file system's clock.
  bool unchanged(const std::optional<FileStat>& dbNow, const std::optional<FileStat>& walNow) const;
};

class RunRecords {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RunRecords(Clock::duration fresh) : fresh_(fresh) {}
  // Records beyond this many are all dropped (folders removed since leave records behind).
  static constexpr size_t kMaxRecords = 50000;

  // A run folder as kept: its record, and the metrics kept for it (null when none) with
  // whether they were checked within `fresh` of now.
  struct Kept {
    std::shared_ptr<const RunRecord> record;
    std::shared_ptr<const RunMetrics> metrics;
    bool metricsFresh = false;
  };
  // The run folder `dir`, its record read again when it was not checked within `fresh` and
  // its files changed; a null record when it holds no valid meta.json. Fails only when the
  // process ran out of descriptors or memory.
  Result<Kept> folder(const std::string& dir, Clock::time_point now);
  // Keeps metrics for `dir` as checked at `now`.
  void keepMetrics(const std::string& dir, std::shared_ptr<const RunMetrics> metrics, Clock::time_point now);

 private:
  struct Entry {
    std::shared_ptr<const RunRecord> record;
    Clock::time_point recordChecked;
    std::shared_ptr<const RunMetrics> metrics;
    Clock::time_point metricsChecked;
  };
  Kept keptOf(const Entry& e, Clock::time_point now) const {
    return Kept{e.record, e.metrics, e.metrics && now - e.metricsChecked < fresh_};
  }

  const Clock::duration fresh_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ovk::store::detail
