// Construction, projects and runs of the local store.
#include "store/storage.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include <fmt/format.h>

#include "common/env.h"
#include "store/files.h"
#include "store/index_set.h"
#include "store/run_db.h"
#include "store/run_meta.h"
#include "store/run_records.h"

namespace ovk::store {

namespace detail {

// Where each run identifier text was found by the last full scan of the log directory
// (first folder in scan order wins). Used as a hint only: a hit is confirmed by re-reading
// that folder's meta.json, and a miss or a stale entry triggers a fresh scan. This turns
// the first-use lookup of N runs' databases from N scans into one.
struct RunLocations {
  std::mutex mu;
  std::unordered_map<std::string, std::string> dirOf;
};

}  // namespace detail

using detail::joinPath;
using detail::readDir;
using detail::readFile;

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

// The metadata of one run folder of a project, or nothing when the entry is not a run
// (not a folder, no readable meta.json, an invalid one).
Result<std::optional<detail::RunMeta>> readRunFolder(const std::string& projectDir, const detail::DirEntry& e) {
  if (!e.isDir) return std::nullopt;
  std::string dir = joinPath(projectDir, e.name);
  auto text = readFile(joinPath(dir, "meta.json"));
  if (!text) {
    if (exhausted(text.error())) return fail(text.error());
    return std::nullopt;
  }
  auto meta = detail::parseRunMeta(*text);
  if (!meta) return std::nullopt;
  meta->folder = std::move(dir);
  return std::optional<detail::RunMeta>(std::move(*meta));
}

}  // namespace

Storage::Storage(std::string logdir, std::unique_ptr<detail::IndexSet> indexes, const StorageOptions& opts)
    : logdir_(std::move(logdir)),
      locations_(std::make_unique<detail::RunLocations>()),
      indexes_(std::move(indexes)),
      records_(std::make_unique<detail::RunRecords>(opts.RunRecheck)),
      indexSlice_(opts.IndexSlice),
      onIndexProgress_(opts.OnIndexProgress) {
  detail::DescriptorRelief::add(this, [this] { closeIdle(); });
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

Result<std::vector<Project>> Storage::ListProjects(const Deadline&) {
  auto entries = readDir(logdir_);
  if (!entries) return fail(Error::wrap("failed to read logdir", entries.error()));

  std::vector<Project> projects;
  for (const auto& e : *entries) {
    if (!e.isDir || e.name.starts_with('.')) continue;
    std::string projectDir = joinPath(logdir_, e.name);
    auto runs = readDir(projectDir);
    if (!runs) {
      if (exhausted(runs.error())) return fail(runs.error());
      continue;
    }
    Project p;
    p.Slug = e.name;
    p.Name = e.name;
    for (const auto& r : *runs) {
      if (!r.isDir) continue;
      p.RunCount++;
      if (auto t = detail::modTime(joinPath(joinPath(projectDir, r.name), "meta.json")))
        if (p.LastUpdated.isZero() || *t > p.LastUpdated) p.LastUpdated = *t;
    }
    if (p.RunCount == 0) continue;
    projects.push_back(std::move(p));
  }
  std::stable_sort(projects.begin(), projects.end(),
                   [](const Project& a, const Project& b) { return a.LastUpdated > b.LastUpdated; });
  return projects;
}

// Adds what meta.json does not hold: configuration, latest metrics and, for a running run,
// the time of its newest sample. None of these can make the run invalid; only a first read
// of a long run's rows that goes on (ErrorKind::Pending) fails.
Status Storage::finishRun(detail::RunMeta& m, const std::string& runDir) {
  m.run.Config = detail::readRunConfig(runDir);
  auto latest = GetLatestMetrics(Deadline(), m.idText);
  if (latest) m.run.LatestMetrics = std::move(*latest);
  else if (latest.error().is(ErrorKind::Pending)) return fail(latest.error());
  if (m.run.Status == kRunRunning) m.run.LastMetricTime = detail::lastMetricTime(lastSampleTime(m.idText));
  return {};
}

Result<NullableList<Run>> Storage::ListRuns(const Deadline&, std::string_view project,
                                            const RunListOptions& opts) {
  if (!detail::isSingleFolderName(project)) return std::vector<Run>{};
  std::string projectDir = joinPath(logdir_, project);
  auto entries = readDir(projectDir);
  if (!entries) {
    if (entries.error().kind() == ErrorKind::NotFound) return std::vector<Run>{};
    return fail(Error::wrap("failed to read project directory", entries.error()));
  }

  // Filtering, ordering and paging depend on meta.json alone, so the database queries run
  // only for the runs that are returned.
  std::vector<detail::RunMeta> metas;
  std::vector<std::string> dirs;
  for (const auto& e : *entries) {
    auto meta = readRunFolder(projectDir, e);
    if (!meta) return fail(meta.error());
    if (!*meta) continue;
    if (opts.Status && (*meta)->run.Status != *opts.Status) continue;
    if (!opts.Tags.empty() && !hasEveryTag((*meta)->run, opts.Tags)) continue;
    metas.push_back(std::move(**meta));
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
    OVK_TRY(finishRun(metas[i], metas[i].folder));
    runs.push_back(std::move(metas[i].run));
  }
  return runs;
}

Result<std::vector<std::string>> Storage::ListRunIDs(const Deadline&, std::string_view project) {
  if (!detail::isSingleFolderName(project)) return std::vector<std::string>{};
  std::string projectDir = joinPath(logdir_, project);
  auto entries = readDir(projectDir);
  if (!entries) {
    if (entries.error().kind() == ErrorKind::NotFound) return std::vector<std::string>{};
    return fail(Error::wrap("failed to read project directory", entries.error()));
  }
  std::vector<std::string> ids;
  for (const auto& e : *entries) {
    auto meta = readRunFolder(projectDir, e);
    if (!meta) return fail(meta.error());
    if (*meta) ids.push_back((*meta)->run.ID.str());
  }
  return ids;
}

Result<Storage::ProjectLookup> Storage::findRunByID(std::string_view project, std::string_view id) {
  std::string projectDir = joinPath(logdir_, project);
  auto entries = readDir(projectDir);
  if (!entries) return fail(entries.error());
  // Identifiers are compared from meta.json alone; only the chosen run is completed.
  std::vector<detail::RunMeta> prefixed;
  for (const auto& e : *entries) {
    auto found = readRunFolder(projectDir, e);
    if (!found) return fail(found.error());
    if (!*found) continue;
    detail::RunMeta& meta = **found;
    std::string canonical = meta.run.ID.str();
    if (canonical == id) {
      OVK_TRY(finishRun(meta, meta.folder));
      return ProjectLookup{std::move(meta.run), 1};
    }
    if (canonical.starts_with(id)) prefixed.push_back(std::move(meta));
  }
  if (prefixed.size() != 1) return ProjectLookup{std::nullopt, prefixed.size()};
  OVK_TRY(finishRun(prefixed[0], prefixed[0].folder));
  return ProjectLookup{std::move(prefixed[0].run), 1};
}

Result<Run> Storage::GetRun(const Deadline&, std::string_view id) {
  auto entries = readDir(logdir_);
  if (!entries) return fail(Error::wrap("failed to read logdir", entries.error()));
  size_t ambiguous = 0;
  for (const auto& e : *entries) {
    if (!e.isDir) continue;
    auto found = findRunByID(e.name, id);
    if (!found) {
      if (exhausted(found.error()) || found.error().is(ErrorKind::Pending)) return fail(found.error());
      continue;
    }
    if (found->run) return std::move(*found->run);
    if (!ambiguous && found->matches > 1) ambiguous = found->matches;
  }
  // A prefix that is ambiguous within a project (and matched nowhere else) is reported as
  // such, so the user knows to type more characters.
  if (ambiguous)
    return fail(Error(fmt::format("ambiguous run ID prefix '{}' matches {} runs, please provide more characters",
                                  id, ambiguous),
                      ErrorKind::NotFound));
  return fail(runNotFound(id));
}

Result<std::optional<std::string>> Storage::locateRun(std::string_view id) {
  {
    std::string hint;
    {
      std::lock_guard lock(locations_->mu);
      auto it = locations_->dirOf.find(std::string(id));
      if (it != locations_->dirOf.end()) hint = it->second;
    }
    if (!hint.empty()) {
      if (auto text = readFile(joinPath(hint, "meta.json")))
        if (auto metaId = detail::parseRunMetaId(*text); metaId && *metaId == id) return hint;
    }
  }
  auto projects = readDir(logdir_);
  if (!projects) return fail(projects.error());
  std::unordered_map<std::string, std::string> found;
  std::optional<std::string> answer;
  for (const auto& p : *projects) {
    if (!p.isDir) continue;
    std::string projectDir = joinPath(logdir_, p.name);
    auto runs = readDir(projectDir);
    if (!runs) {
      if (exhausted(runs.error())) return fail(runs.error());
      continue;
    }
    for (const auto& r : *runs) {
      if (!r.isDir) continue;
      std::string dir = joinPath(projectDir, r.name);
      auto text = readFile(joinPath(dir, "meta.json"));
      if (!text) {
        if (exhausted(text.error())) return fail(text.error());
        continue;
      }
      auto metaId = detail::parseRunMetaId(*text);
      if (!metaId) continue;
      if (!answer && *metaId == id) answer = dir;
      found.try_emplace(std::move(*metaId), std::move(dir));
    }
  }
  std::lock_guard lock(locations_->mu);
  locations_->dirOf = std::move(found);
  return answer;
}

Result<std::string> Storage::findRunDir(std::string_view id) {
  auto dir = locateRun(id);
  if (!dir) return fail(dir.error());
  if (!*dir) return fail(runNotFound(id));
  return std::move(**dir);
}

Result<std::string> Storage::findRunDB(std::string_view id) {
  auto dir = locateRun(id);
  if (!dir) return fail(dir.error());
  if (!*dir) return fail(Error(fmt::format("run database not found: {}", id), ErrorKind::NotFound));
  return joinPath(**dir, "run.db");
}

}  // namespace ovk::store
