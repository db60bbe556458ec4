#pragma once
// The local run store: the only component that reads the log directory. It builds the
// records of records.h from the project and run folders, answers metric queries from each
// run's SQLite database (read-only), reads continuations and sweeps, and makes one write:
// marking a sweep stopped. Safe to use from many threads at once.
//
// Every query takes a Deadline first. Directory and file reads are not interruptible; the
// metric queries stop with the deadline's error once it passes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "common/time.h"
#include "store/files.h"
#include "store/param_importance.h"
#include "store/records.h"
#include "store/run_filter.h"
#include "store/run_groups.h"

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

// What FindRuns looks for: runs satisfying a filter, ordered by fields, one page of them,
// with the values of some fields beside each run.
struct RunQuery {
  std::optional<RunFilter> Filter;    // none: every run
  std::optional<std::string> Status;  // only runs with exactly this status
  // Applied in turn; runs equal on every key keep the default order, newest start first
  // (then by project and folder name).
  std::vector<RunField> Sort;
  std::vector<RunField> Columns;  // values written beside each run returned
  int64_t Limit = 0;              // when positive, at most this many runs
  int64_t Offset = 0;             // when positive, skip this many first
  // When present, only the runs with these identifiers (what a filter of many ids would say,
  // at any number of them).
  std::optional<std::vector<std::string>> Runs;
};

// One run FindRuns returns, with the values of the query's columns in their order.
struct FoundRun {
  Run run;
  std::vector<Json> columns;
};

// One page of runs and how many matched in all.
struct RunPage {
  std::vector<FoundRun> runs;
  size_t total = 0;
};

// How GetMetricSeries reduces a series to MaxPoints.
enum class Downsample {
  // Rows are read in step order, cut by Limit and Offset, then thinned evenly: output j is
  // row floor(j * n / MaxPoints). Keeps the first row, not always the last.
  Stride,
  // Every sample within the step bounds (Limit and Offset do not apply) is cut into
  // buckets of equal step width: with b = (MaxPoints - 2) / 2 buckets over steps lo..hi,
  // a sample of step s is in bucket floor((s - lo) * b / (hi - lo + 1)). Each bucket gives
  // its lowest and its highest sample (on equal values the first in step order), and the
  // first and last samples are always kept; the result is in step order (rowid order within
  // a step) and holds at most MaxPoints points. MaxPoints 1 gives the last sample; a series
  // no longer than MaxPoints (or MaxPoints <= 0) comes back whole.
  MinMax,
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
  store::Downsample Downsample = store::Downsample::Stride;
};

// One metric sample as VisitSamples hands it over.
struct Sample {
  std::string Name;
  int64_t Step = 0;
  double Value = 0;
  ovk::Time Time;  // as the other metric queries give it: full precision, local time zone
};

// Options of VisitSamples.
struct SampleVisitOptions {
  std::vector<std::string> Names;  // only samples of these metrics; empty: every sample
  size_t ChunkRows = 8192;         // samples per call of the visitor (at least 1)
};

// Receives consecutive chunks of samples; an error stops the visit and is its result.
using SampleVisitor = std::function<Status(std::span<const Sample>)>;

// Options of the store itself.
struct StorageOptions {
  // The folder of the persistent copy of the metrics index and of the series of long runs
  // (see index_cache.h); empty for none: the index is kept in memory only.
  std::string IndexCacheDir;
  // How long FindRuns uses a run's files and metric aggregates as it last read them before
  // it looks at the disk again.
  std::chrono::milliseconds RunRecheck{1000};
  // When positive, a query that must first read more of a run's rows than fit in this time
  // (a first look at a long run) reads for this long, keeps what it read, and fails with
  // ErrorKind::Pending whose progress() counts samples read of samples in all; the next
  // query goes on from there. Zero: a query reads as long as it must.
  std::chrono::milliseconds IndexSlice{0};
  // With a cache, a run's whole series are stored when one is first asked for (one more
  // read of its rows); a viewer that charts every run it shows sets this to store them on
  // the first read of the run instead.
  bool StoreSeriesOnFirstRead = false;
  // Told, from the reading thread, how far a long read of a run's rows has come (samples
  // read, samples in all); called after every few thousand rows.
  std::function<void(Progress)> OnIndexProgress;
};

// A sweep together with the slug of the project that holds it.
struct SweepInProject {
  Sweep sweep;
  std::string project;
};

// Inside, the store is a run catalogue (run folders, identifiers, records: run_catalogue.h)
// and a metrics store (databases, metrics index, min/max pyramid: metrics_store.h), both
// keyed by run folder; this facade resolves a run identifier to its folder once.
namespace detail {
class IndexSet;      // the metrics index of every run read (index_set.h)
class RunCatalogue;  // run_catalogue.h
class MetricsStore;  // metrics_store.h
struct RunMeta;      // a run as read from meta.json
struct RunRecord;    // a run folder as FindRuns keeps it (run_records.h)
struct RunMetrics;   // a run's metric aggregates as FindRuns keeps them
}  // namespace detail

class Storage {
 public:
  // Opens the store on `path` ("~" expanded to the home folder), creating the directory
  // (0755) when missing. Errors: "failed to get home directory: %w",
  // "failed to create logdir: %w".
  static Result<std::unique_ptr<Storage>> New(std::string_view path, const StorageOptions& opts = {});
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const std::string& LogDir() const { return logdir_; }
  // Succeeds when the log directory's status can be read.
  Status Health(const Deadline& deadline) const;

  // Projects with at least one subfolder, newest LastUpdated first. RunCount counts the run
  // folders: every subfolder but those whose name begins with "." (such as .sweeps).
  Result<std::vector<Project>> ListProjects(const Deadline& deadline);
  // Runs of one project. A missing project (or a slug that is not one folder name) gives an
  // empty list; an existing project without qualifying runs gives an absent list. A run
  // whose rows are still being read for the first time (a slice ran out) is listed without
  // its latest metrics; GetRun fails with ErrorKind::Pending for it instead.
  Result<NullableList<Run>> ListRuns(const Deadline& deadline, std::string_view project,
                                     const RunListOptions& opts);
  // The runs of one project (or of every project when `project` is empty) that satisfy the
  // query's filter, sorted and paged. Runs are read as ListRuns reads them; a run's files
  // and metric aggregates read by an earlier call within StorageOptions::RunRecheck are used
  // again without a look at the disk, so answers may trail the files by that long. A project
  // that does not exist gives an empty page. Metrics that cannot be read count as none.
  Result<RunPage> FindRuns(const Deadline& deadline, std::string_view project, const RunQuery& query);
  // A run by its canonical identifier (first in folder order), or by a prefix that only one
  // run of any project has. Errors: NotFound "run not found: %s"; a prefix of several runs
  // is Invalid "ambiguous run ID prefix '%s' matches %d runs, please provide more
  // characters"; Pending while the run's rows are first read (IndexSlice).
  Result<Run> GetRun(const Deadline& deadline, std::string_view id);
  // The canonical identifiers of a project's runs, read from meta.json alone (no database
  // is opened), in folder order. A missing project gives an empty list.
  Result<std::vector<std::string>> ListRunIDs(const Deadline& deadline, std::string_view project);

  // Metric queries. `runId` is the id text exactly as written in the run's meta.json.
  // Names, latest values, summaries and min/max series are answered from the metrics index
  // (metrics_index.h), brought up to date first; each answer equals the one computed afresh
  // from the database. A run whose rows the index cannot represent is read directly.
  Result<NullableList<std::string>> GetMetricNames(const Deadline& deadline, std::string_view runId);
  Result<std::vector<MetricPoint>> GetMetricSeries(const Deadline& deadline, std::string_view runId,
                                                   std::string_view name,
                                                   const MetricSeriesOptions& opts);
  Result<std::map<std::string, double>> GetLatestMetrics(const Deadline& deadline,
                                                         std::string_view runId);
  Result<MetricsSummary> GetMetricsSummary(const Deadline& deadline, std::string_view runId);
  // Every sample of a run at full resolution, in the order it was logged (row order of the
  // database, not the metrics index), handed to `visit` on the calling thread in chunks
  // of at most ChunkRows; memory stays within one chunk whatever the run's size. One
  // connection is held for the whole visit, which may run beside any other query. Errors:
  // those of the run lookup (NotFound for an unknown run), the deadline's, a row that does
  // not convert (Invalid), and the first error `visit` returns.
  Status VisitSamples(const Deadline& deadline, std::string_view runId, const SampleVisitOptions& opts,
                      const SampleVisitor& visit);
  // Each metric's latest value, lowest, highest and sample count, as the latest values and
  // the summary give them; empty for a run without samples.
  Result<std::map<std::string, MetricFacts>> GetMetricFacts(const Deadline& deadline, std::string_view runId);

  // The selected runs grouped by a field, each group's statistics of one metric over a
  // common step grid: the rules are in run_groups.h. Errors: Invalid for a bad filter or
  // group key (the filter language's message); the deadline's; Pending while a long run's
  // rows are first read (IndexSlice); those of FindRuns. A run whose series cannot be read
  // otherwise is left out.
  Result<RunGroups> GetRunGroups(const Deadline& deadline, std::string_view project, const GroupQuery& query);
  // How much each varying configuration key goes with a metric over the selected runs: the
  // rules are in param_importance.h. Too few runs or a metric no run has is an answer
  // (ParamImportance::Shortfall), not an error. Errors: Invalid for a bad filter; the
  // deadline's; Pending as above; Generic when the model library fails.
  Result<ParamImportance> GetParamImportance(const Deadline& deadline, std::string_view project,
                                             const ImportanceQuery& query);

  // Continuations of a run, in file order; never absent.
  Result<std::vector<Continuation>> GetContinuations(const Deadline& deadline, std::string_view runId);
  // Sweeps of a project, newest CreatedAt first. No .sweeps folder gives an empty list; a
  // .sweeps folder without a valid sweep gives an absent list.
  Result<NullableList<Sweep>> ListSweeps(const Deadline& deadline, std::string_view project);
  // A sweep by the name of its folder, searched in every project folder.
  Result<SweepInProject> GetSweepByID(const Deadline& deadline, std::string_view id);
  // The runs a sweep names that can be found, in file order; absent when none is found.
  Result<NullableList<Run>> GetSweepRuns(const Deadline& deadline, std::string_view project,
                                         std::string_view sweepId);
  // Sets the sweep's stored status to "stopped"; every other member is kept. The file is
  // replaced whole and keeps its owner, group and mode; one that is a symbolic link (or lies
  // in a linked folder) is refused, and nothing is ever written outside the sweep's folder.
  Status StopSweep(const Deadline& deadline, std::string_view project, std::string_view sweepId);

  // Closes every cached database. The store stays usable and reopens databases on demand.
  void Close();

 private:
  Storage(std::string logdir, std::unique_ptr<detail::IndexSet> indexes, const StorageOptions& opts);

  // The folder of the run whose meta.json id text equals `id` byte for byte (first in scan
  // order). Errors: NotFound with `missing` ("run not found: %s", "run database not found: %s").
  Result<std::string> runFolder(std::string_view id, std::string_view missing);
  // A run's metric aggregates and latest sample time from its metrics index; no metrics
  // when its database cannot be read. `kept` are the metrics kept for the run, if any,
  // whatever their age. Fails only while a long run's rows are first read (Pending).
  Result<std::shared_ptr<const detail::RunMetrics>> runMetrics(const Deadline& deadline, const detail::RunMeta& meta,
                                                               std::shared_ptr<const detail::RunMetrics> kept);
  // The runs a query keeps (GroupQuery::Runs, ImportanceQuery::Runs): none when every run.
  using RunSet = std::optional<std::set<std::string>>;
  static RunSet runSetOf(const std::optional<std::vector<std::string>>& ids) {
    return ids ? RunSet(std::in_place, ids->begin(), ids->end()) : std::nullopt;
  }
  // A run folder FindRuns looks at: its record, and its metrics (up to date when fresh).
  struct Candidate {
    std::shared_ptr<const detail::RunRecord> record;
    std::shared_ptr<const detail::RunMetrics> metrics;
    bool metricsFresh = false;
    bool in(const RunSet& runs) const;  // true when `runs` is none or holds this run
  };
  // The runs of one project folder that satisfy the query's filter, appended to `out`.
  Status collectRuns(const Deadline& deadline, const std::string& project, const RunQuery& query,
                     bool withMetrics, std::vector<Candidate>& out);
  // The runs of `project` (every project when empty) that satisfy the query's filter and
  // status, newest start first (then by project and folder name); with `withMetrics` their
  // metrics are up to date.
  Result<std::vector<Candidate>> candidates(const Deadline& deadline, std::string_view project, const RunQuery& query,
                                            bool withMetrics);

  // Adds configuration, latest metrics and the last metric time to a run read from meta.json.
  Status finishRun(detail::RunMeta& m, bool whole);
  Result<Sweep> loadSweep(std::string_view project, std::string_view sweepDir);

  std::string logdir_;
  std::unique_ptr<detail::RunCatalogue> catalogue_;
  std::unique_ptr<detail::MetricsStore> metrics_;
};

}  // namespace ovk::store
