#pragma once
// The metrics of run folders: a pool of open run databases and each one's metrics index (in
// memory, and in the persistent cache when there is one), answering every metric query of
// storage.h for a run given by its folder. The facade resolves a run identifier to its
// folder once; everything here is keyed by folder.
//
// Rules:
// - Every query brings the run's index up to date first (metrics_index.h) and answers from
//   it when it represents the run's rows, else from SQL on the run's database: one rule,
//   answer() below, for all of them.
// - A database is reopened when the file at its path was replaced or its WAL files came or
//   went since it was opened; at most kMaxOpenRuns idle ones are kept, least recently used
//   closed first.
// - With a reading slice (StorageOptions::IndexSlice), a query whose index must read longer
//   fails with ErrorKind::Pending and how far reading has come; so does one that waits
//   longer than the slice for another query reading the same run.
//
// Threading: every operation may be called from many threads at once.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "store/index_set.h"
#include "store/records.h"
#include "store/run_db.h"
#include "store/storage.h"
#include "store/db_files.h"

namespace ovk::store::detail {

constexpr size_t kMaxOpenRuns = 64;

class MetricsStore {
 public:
  // Takes the index slice, progress and series options of `opts`.
  MetricsStore(std::unique_ptr<IndexSet> indexes, const StorageOptions& opts);

  Result<NullableList<std::string>> names(const Deadline& deadline, const std::string& folder);
  Result<std::vector<MetricPoint>> series(const Deadline& deadline, const std::string& folder, std::string_view name,
                                          const MetricSeriesOptions& opts);
  Result<std::map<std::string, double>> latest(const Deadline& deadline, const std::string& folder);
  // The summary names the run by `runId`, as the caller gave it.
  Result<MetricsSummary> summary(const Deadline& deadline, const std::string& folder, std::string_view runId);
  Result<std::map<std::string, MetricFacts>> facts(const Deadline& deadline, const std::string& folder);
  Status visit(const Deadline& deadline, const std::string& folder, const SampleVisitOptions& opts,
               const SampleVisitor& visit);
  // The latest time of any sample of the run; nothing without samples or on any failure.
  std::optional<double> lastSampleTime(const std::string& folder);
  // Each metric's facts and the newest sample's time, when the run's index already matches
  // files stat'ed as `db` and `wal` (no database is opened); nothing otherwise.
  struct Settled {
    std::map<std::string, MetricFacts> facts;
    std::optional<double> lastTime;
  };
  std::optional<Settled> settled(const std::string& folder, const std::optional<FileStat>& db,
                                 const std::optional<FileStat>& wal);
  // A series as series() gives it, from the run's index alone (in memory or in the cache)
  // when the index matches files stat'ed as `db` and `wal`; nothing otherwise, or for time
  // bounds.
  std::optional<std::vector<MetricPoint>> settledSeries(const std::string& folder, const std::optional<FileStat>& db,
                                                        const std::optional<FileStat>& wal, std::string_view name,
                                                        const MetricSeriesOptions& opts);

  // The cache's writes of the calling thread gathered while the batch lives (index_cache.h).
  IndexCache::Batch batch() { return IndexCache::Batch(indexes_->cache()); }

  // Closes every idle connection (descriptor relief, files.h).
  void closeIdle();
  // Forgets every open database; connections still serving a query close when it returns.
  void close();

 private:
  struct OpenRun {
    std::shared_ptr<RunDb> db;
    DbSignature sig;
  };
  Result<OpenRun> openRun(const std::string& folder);
  Result<std::shared_ptr<RunDb>> database(const std::string& folder);
  struct IndexedRun {
    std::shared_ptr<RunIndex> idx;
    std::unique_lock<std::timed_mutex> lock;
    std::shared_ptr<RunDb> db;
    const RunStats* stats = nullptr;  // null when the run's queries go to the database
  };
  // What a refresh does about whole series: build them (a series was asked for), leave them
  // (a catalogue scan of many runs), or as StorageOptions::StoreSeriesOnFirstRead says.
  enum class Series { Want, Skip, Usual };
  Result<IndexedRun> indexedRun(const Deadline& deadline, const std::string& folder, Series series);
  // The answer from the run's index, else from SQL on one of its connections.
  template <class T, class FromIndex, class FromSql>
  Result<T> answer(const Deadline& deadline, const std::string& folder, Series series, FromIndex fromIndex,
                   FromSql fromSql);
  std::optional<std::vector<MetricPoint>> storedSeries(RunIndex& idx, const std::string& dbPath,
                                                       std::string_view name, const MetricSeriesOptions& opts);
  Result<std::vector<MetricPoint>> seriesFromDatabase(const Deadline& deadline, const std::string& folder,
                                                      std::string_view name, const MetricSeriesOptions& opts);
  Result<std::vector<MetricPoint>> minmaxFromDatabase(const Deadline& deadline, const std::string& folder,
                                                      std::string_view name, const MetricSeriesOptions& opts);

  std::shared_mutex dbsMu_;  // shared for lookups, exclusive for insert and close
  std::unordered_map<std::string, std::shared_ptr<RunDb>> dbs_;  // by run folder
  std::atomic<uint64_t> tick_{0};
  std::unique_ptr<IndexSet> indexes_;
  const std::chrono::milliseconds slice_;
  const std::function<void(Progress)> onProgress_;
  const bool seriesAlways_;
};

}  // namespace ovk::store::detail
