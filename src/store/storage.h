#pragma once
// The local run store: the only component that reads the log directory. It builds the
// records of records.h from the project and run folders, answers metric queries from each
// run's SQLite database (read-only), reads continuations and sweeps, and makes one write:
// marking a sweep stopped. Safe to use from many threads at once.
//
// Every query takes a Deadline first. Directory and file reads are not interruptible; the
// metric queries stop with the deadline's error once it passes.
#include <cstdint>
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
#include "common/time.h"
#include "store/records.h"

namespace ovk::store {

// Options of ListRuns.
struct RunListOptions {
  std::optional<std::string> Status;  // only runs with exactly this status
  std::vector<std::string> Tags;      // only runs carrying every one of these
  int64_t Limit = 0;                  // when positive, at most this many runs
  int64_t Offset = 0;                 // when positive, skip this many first
  std::string OrderBy;                // "name", "status", else start time ("" = "started_at")
  std::string OrderDir;               // "desc" (or "") descending, anything else ascending
};

// Options of GetMetricSeries.
struct MetricSeriesOptions {
  std::optional<Time> StartTime;  // time >= its whole Unix seconds
  std::optional<Time> EndTime;    // time <= its whole Unix seconds
  std::optional<int64_t> MinStep;
  std::optional<int64_t> MaxStep;
  int64_t MaxPoints = 0;  // when positive, thinned to at most this many points
  int64_t Limit = 0;      // when positive, at most this many rows read
  int64_t Offset = 0;     // when positive, this many rows skipped
};

// A sweep together with the slug of the project that holds it.
struct SweepInProject {
  Sweep sweep;
  std::string project;
};

namespace detail {
struct RunDb;         // a pool of read-only connections to one run.db
struct RunLocations;  // identifier text -> run folder, from the last full scan
struct RunMeta;       // a run as read from meta.json
}  // namespace detail

class Storage {
 public:
  // Opens the store on `path` ("~" expanded to the home folder), creating the directory
  // (0755) when missing. Errors: "failed to get home directory: %w",
  // "failed to create logdir: %w".
  static Result<std::unique_ptr<Storage>> New(std::string_view path);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const std::string& LogDir() const { return logdir_; }
  // Succeeds when the log directory's status can be read.
  Status Health(const Deadline& ctx) const;

  // Projects with at least one subfolder, newest LastUpdated first.
  Result<std::vector<Project>> ListProjects(const Deadline& ctx);
  // Runs of one project. A missing project (or a slug that is not one folder name) gives an
  // empty list; an existing project without qualifying runs gives an absent list.
  Result<NullableList<Run>> ListRuns(const Deadline& ctx, std::string_view project,
                                     const RunListOptions& opts);
  // A run by its canonical identifier or a prefix unique within a project.
  Result<Run> GetRun(const Deadline& ctx, std::string_view id);

  // Metric queries. `runId` is the id text exactly as written in the run's meta.json.
  Result<NullableList<std::string>> GetMetricNames(const Deadline& ctx, std::string_view runId);
  Result<std::vector<MetricPoint>> GetMetricSeries(const Deadline& ctx, std::string_view runId,
                                                   std::string_view name,
                                                   const MetricSeriesOptions& opts);
  Result<std::map<std::string, double>> GetLatestMetrics(const Deadline& ctx,
                                                         std::string_view runId);
  Result<MetricsSummary> GetMetricsSummary(const Deadline& ctx, std::string_view runId);

  // Continuations of a run, in file order; never absent.
  Result<std::vector<Continuation>> GetContinuations(const Deadline& ctx, std::string_view runId);
  // Sweeps of a project, newest CreatedAt first. No .sweeps folder gives an empty list; a
  // .sweeps folder without a valid sweep gives an absent list.
  Result<NullableList<Sweep>> ListSweeps(const Deadline& ctx, std::string_view project);
  // A sweep by the name of its folder, searched in every project folder.
  Result<SweepInProject> GetSweepByID(const Deadline& ctx, std::string_view id);
  // The runs a sweep names that can be found, in file order; absent when none is found.
  Result<NullableList<Run>> GetSweepRuns(const Deadline& ctx, std::string_view project,
                                         std::string_view sweepId);
  // Sets the sweep's stored status to "stopped"; every other member is kept.
  Status StopSweep(const Deadline& ctx, std::string_view project, std::string_view sweepId);

  // Closes every cached database. The store stays usable and reopens them on demand.
  void Close();

 private:
  explicit Storage(std::string logdir);

  // One run built from its folder's meta.json and config.json, with its latest metrics.
  Result<Run> loadRunMeta(std::string_view project, std::string_view runDir);
  // Adds configuration, latest metrics and the last metric time to a run read from meta.json.
  void finishRun(detail::RunMeta& m, const std::string& runDir);
  Result<Run> findRunByID(std::string_view project, std::string_view id);
  // The folder of the first run (in scan order) whose meta.json id is `id`; nothing when none.
  Result<std::optional<std::string>> locateRun(std::string_view id);
  // The folder of the first run whose meta.json id text equals `id` byte for byte.
  Result<std::string> findRunDir(std::string_view id);
  Result<std::string> findRunDB(std::string_view id);
  Result<std::shared_ptr<detail::RunDb>> getRunDB(std::string_view id);
  Result<Sweep> loadSweep(std::string_view project, std::string_view sweepDir);

  std::string logdir_;
  // Held shared by the listing operations; nothing takes it exclusively.
  mutable std::shared_mutex mu_;
  // Open databases by identifier text; shared for lookups, exclusive for insert and Close.
  std::shared_mutex dbCacheMu_;
  std::unordered_map<std::string, std::shared_ptr<detail::RunDb>> dbCache_;
  std::unique_ptr<detail::RunLocations> locations_;
};

}  // namespace ovk::store
