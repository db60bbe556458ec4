// The store's facade: construction, projects and runs, and the metric queries by run
// identifier, each resolved to the run's folder once.
#include "store/storage.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/env.h"
#include "store/files.h"
#include "store/index_set.h"
#include "store/metrics_store.h"
#include "store/run_catalogue.h"
#include "store/run_meta.h"
#include "store/descriptor_relief.h"

namespace ovk::store {

namespace {

Result<std::string> expandLogDir(std::string_view path) {
  auto expanded = ovk::expandHome(path);
  if (!expanded) return fail(Error("no home folder is known", ErrorKind::NotFound));
  return std::move(*expanded);
}

Error runNotFound(std::string_view id) {
  return Error(fmt::format("run not found: {}", id), ErrorKind::NotFound);
}

bool hasEveryTag(const Run& r, const std::vector<std::string>& tags) {
  for (const auto& t : tags)
    if (std::find(r.Tags.begin(), r.Tags.end(), t) == r.Tags.end()) return false;
  return true;
}

void sortRuns(std::vector<detail::RunMeta>& runs, const RunListOptions& opts) {
  const std::string& key = opts.OrderBy;
  bool desc = opts.OrderDir.empty() || opts.OrderDir == "desc";
  auto less = [&](const detail::RunMeta& a, const detail::RunMeta& b) {
    if (key == "name") return a.run.Name < b.run.Name;
    if (key == "status") return a.run.Status < b.run.Status;
    return a.run.StartedAt < b.run.StartedAt;
  };
  if (desc)
    std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) { return less(b, a); });
  else
    std::stable_sort(runs.begin(), runs.end(), less);
}

// True for a failure that says nothing about the file: the process ran out of descriptors or
// memory. Such a failure fails the operation instead of hiding a run or a project.
bool exhausted(const Error& e) { return e.is(ErrorKind::Exhausted); }

}  // namespace

Storage::Storage(std::string logdir, std::unique_ptr<detail::IndexSet> indexes, const StorageOptions& opts)
    : logdir_(logdir),
      catalogue_(std::make_unique<detail::RunCatalogue>(std::move(logdir), opts.RunRecheck)),
      metrics_(std::make_unique<detail::MetricsStore>(std::move(indexes), opts)) {
  detail::DescriptorRelief::add(this, [this] { metrics_->closeIdle(); });
}

Storage::~Storage() {
  detail::DescriptorRelief::remove(this);
  Close();
}

Result<std::unique_ptr<Storage>> Storage::New(std::string_view path, const StorageOptions& opts) {
  auto expanded = expandLogDir(path);
  if (!expanded) return fail(Error::wrap("failed to get home directory", expanded.error()));
  if (auto s = detail::makeDirs(*expanded, 0755); !s) return fail(Error::wrap("failed to create logdir", s.error()));
  auto indexes = std::make_unique<detail::IndexSet>(detail::IndexCache::open(opts.IndexCacheDir, *expanded));
  return std::unique_ptr<Storage>(new Storage(std::move(*expanded), std::move(indexes), opts));
}

Status Storage::Health(const Deadline&) const {
  if (!detail::statFile(logdir_)) return fail(detail::osError("stat", logdir_, errno));
  return {};
}

void Storage::Close() { metrics_->close(); }

Result<std::vector<Project>> Storage::ListProjects(const Deadline&) {
  auto names = catalogue_->projects();
  if (!names) return fail(Error::wrap("failed to read logdir", names.error()));
  std::vector<Project> projects;
  for (const auto& name : *names) {
    auto p = catalogue_->summaryOf(name);
    if (!p) {
      if (exhausted(p.error())) return fail(p.error());
      continue;
    }
    if (*p) projects.push_back(std::move(**p));
  }
  std::stable_sort(projects.begin(), projects.end(),
                   [](const Project& a, const Project& b) { return a.LastUpdated > b.LastUpdated; });
  return projects;
}

// Adds what meta.json does not hold: configuration, latest metrics and, for a running run,
// the time of its newest sample. None of these can make the run invalid; only a first read
// of a long run's rows that goes on (ErrorKind::Pending) fails, when `whole`: a run of a
// list is listed without its latest metrics meanwhile.
Status Storage::finishRun(detail::RunMeta& m, bool whole) {
  m.run.Config = detail::readRunConfig(m.folder);
  auto latest = metrics_->latest(Deadline(), m.folder);
  if (latest) m.run.LatestMetrics = std::move(*latest);
  else if (whole && latest.error().is(ErrorKind::Pending)) return fail(latest.error());
  if (m.run.Status == kRunRunning) m.run.LastMetricTime = detail::lastMetricTime(metrics_->lastSampleTime(m.folder));
  return {};
}

Result<NullableList<Run>> Storage::ListRuns(const Deadline&, std::string_view project,
                                            const RunListOptions& opts) {
  if (!detail::isSingleFolderName(project)) return std::vector<Run>{};
  auto all = catalogue_->runsOf(project);
  if (!all) {
    if (all.error().kind() == ErrorKind::NotFound) return std::vector<Run>{};
    return fail(Error::wrap("failed to read project directory", all.error()));
  }
  // Filtering, ordering and paging depend on meta.json alone, so the database queries run
  // only for the runs that are returned.
  std::vector<detail::RunMeta> metas;
  for (auto& meta : *all) {
    if (opts.Status && meta.run.Status != *opts.Status) continue;
    if (!opts.Tags.empty() && !hasEveryTag(meta.run, opts.Tags)) continue;
    metas.push_back(std::move(meta));
  }
  sortRuns(metas, opts);
  size_t from = 0, count = metas.size();
  if (opts.Offset > 0) from = std::min<size_t>(size_t(opts.Offset), metas.size());
  count = metas.size() - from;
  if (opts.Limit > 0 && size_t(opts.Limit) < count) count = size_t(opts.Limit);
  if (count == 0) return NullableList<Run>{};

  std::vector<Run> runs;
  runs.reserve(count);
  for (size_t i = from; i < from + count; i++) {
    OVK_TRY(finishRun(metas[i], false));
    runs.push_back(std::move(metas[i].run));
  }
  return runs;
}

Result<std::vector<std::string>> Storage::ListRunIDs(const Deadline&, std::string_view project) {
  if (!detail::isSingleFolderName(project)) return std::vector<std::string>{};
  auto all = catalogue_->runsOf(project);
  if (!all) {
    if (all.error().kind() == ErrorKind::NotFound) return std::vector<std::string>{};
    return fail(Error::wrap("failed to read project directory", all.error()));
  }
  std::vector<std::string> ids;
  for (const auto& meta : *all) ids.push_back(meta.run.ID.str());
  return ids;
}

Result<Run> Storage::GetRun(const Deadline&, std::string_view id) {
  // Every folder is searched, hidden ones too, though they are not listed as projects.
  auto entries = detail::readDir(logdir_);
  if (!entries) return fail(Error::wrap("failed to read logdir", entries.error()));
  // Identifiers are compared from meta.json alone; only the chosen run is completed. The
  // whole identifier names its run wherever it is; a prefix must be unique in every project.
  std::vector<detail::RunMeta> prefixed;
  for (const auto& e : *entries) {
    if (!e.isDir) continue;
    auto runs = catalogue_->runsOf(e.name);
    if (!runs) {
      if (exhausted(runs.error())) return fail(runs.error());
      continue;
    }
    for (auto& meta : *runs) {
      std::string canonical = meta.run.ID.str();
      if (canonical == id) {
        OVK_TRY(finishRun(meta, true));
        return std::move(meta.run);
      }
      if (canonical.starts_with(id)) prefixed.push_back(std::move(meta));
    }
  }
  if (prefixed.size() == 1) {
    OVK_TRY(finishRun(prefixed[0], true));
    return std::move(prefixed[0].run);
  }
  if (prefixed.size() > 1)
    return fail(Error(fmt::format("ambiguous run ID prefix '{}' matches {} runs, please provide more characters",
                                  id, prefixed.size()),
                      ErrorKind::Invalid));
  return fail(runNotFound(id));
}

Result<std::string> Storage::runFolder(std::string_view id, std::string_view missing) {
  auto dir = OVK_TRY(catalogue_->folderOf(id));
  if (!dir) return fail(Error(fmt::format(fmt::runtime(missing), id), ErrorKind::NotFound));
  return std::move(*dir);
}

namespace {

constexpr const char* kNoDatabase = "run database not found: {}";

}  // namespace

Result<NullableList<std::string>> Storage::GetMetricNames(const Deadline& deadline, std::string_view runId) {
  if (deadline.expired()) return fail(deadline.error());
  return metrics_->names(deadline, OVK_TRY(runFolder(runId, kNoDatabase)));
}

Result<std::vector<MetricPoint>> Storage::GetMetricSeries(const Deadline& deadline, std::string_view runId,
                                                          std::string_view name, const MetricSeriesOptions& opts) {
  if (deadline.expired()) return fail(deadline.error());
  return metrics_->series(deadline, OVK_TRY(runFolder(runId, kNoDatabase)), name, opts);
}

Result<std::map<std::string, double>> Storage::GetLatestMetrics(const Deadline& deadline, std::string_view runId) {
  if (deadline.expired()) return fail(deadline.error());
  return metrics_->latest(deadline, OVK_TRY(runFolder(runId, kNoDatabase)));
}

Result<MetricsSummary> Storage::GetMetricsSummary(const Deadline& deadline, std::string_view runId) {
  if (deadline.expired()) return fail(deadline.error());
  return metrics_->summary(deadline, OVK_TRY(runFolder(runId, kNoDatabase)), runId);
}

Result<std::map<std::string, MetricFacts>> Storage::GetMetricFacts(const Deadline& deadline, std::string_view runId) {
  return metrics_->facts(deadline, OVK_TRY(runFolder(runId, kNoDatabase)));
}

Status Storage::VisitSamples(const Deadline& deadline, std::string_view runId, const SampleVisitOptions& opts,
                             const SampleVisitor& visit) {
  return metrics_->visit(deadline, OVK_TRY(runFolder(runId, kNoDatabase)), opts, visit);
}

}  // namespace ovk::store
