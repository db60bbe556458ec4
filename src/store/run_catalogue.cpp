/*
 * Answers questions about projects and runs by walking the folder levels below the log directory
 * and reading the runs' meta.json files. projects, runsOf and summaryOf read the disk on every
 * call and keep nothing. folderOf remembers where ids live in folderOfId_, guarded by
 * locationsMu_, and recordsOf leaves the keeping of records to records_.
 */
#include "store/run_catalogue.h"

namespace ovk::store::detail {

namespace {

// Tells a failure of the process from one of the file: the scans below give up on the first and
// skip the folder on the second.
bool exhausted(const Error& e) { return e.is(ErrorKind::Exhausted); }

// The metadata of one run folder, or nothing when the entry is not a run (not a folder, no
// readable meta.json, an invalid one).
Result<std::optional<RunMeta>> readRunFolder(const std::string& projectDir, const DirEntry& e) {
  if (!e.isDir) return std::nullopt;
  std::string dir = joinPath(projectDir, e.name);
  auto text = readFile(joinPath(dir, "meta.json"));
  if (!text) {
    if (exhausted(text.error())) return fail(text.error());
    return std::nullopt;
  }
  auto meta = parseRunMeta(*text);
  if (!meta) return std::nullopt;
  meta->folder = std::move(dir);
  return std::optional<RunMeta>(std::move(*meta));
}

}  // namespace

RunCatalogue::RunCatalogue(std::string logdir, std::chrono::milliseconds recheck)
    : logdir_(std::move(logdir)), records_(recheck) {}

Result<std::vector<std::string>> RunCatalogue::projects() const {
  auto entries = OVK_TRY(readDir(logdir_));
  std::vector<std::string> out;
  for (auto& e : entries)
    if (e.isDir && !e.name.starts_with('.')) out.push_back(std::move(e.name));
  return out;
}

Result<std::vector<RunMeta>> RunCatalogue::runsOf(std::string_view project) const {
  std::string dir = projectDir(project);
  auto entries = OVK_TRY(readDir(dir));
  std::vector<RunMeta> out;
  for (const auto& e : entries)
    if (auto meta = OVK_TRY(readRunFolder(dir, e))) out.push_back(std::move(*meta));
  return out;
}

// Counts run folders without parsing any meta.json. With subfolders .sweeps, a and b, of which
// only a has a meta.json, RunCount is 2 and LastUpdated is a's time. With .sweeps alone, folders
// is still true, so the result is a project with zero runs, not nothing.
Result<std::optional<Project>> RunCatalogue::summaryOf(const std::string& project) const {
  std::string dir = projectDir(project);
  auto runs = OVK_TRY(readDir(dir));
  Project p;
  p.Slug = project;
  p.Name = project;
  bool folders = false;
  for (const auto& r : runs) {
    if (!r.isDir) continue;
    folders = true;
    // Folders such as .sweeps hold no run.
    if (r.name.starts_with('.')) continue;
    p.RunCount++;
    if (auto t = modTime(joinPath(joinPath(dir, r.name), "meta.json")))
      if (p.LastUpdated.isZero() || *t > p.LastUpdated) p.LastUpdated = *t;
  }
  if (!folders) return std::nullopt;
  return std::optional<Project>(std::move(p));
}

// Tries the remembered folder first and scans when there is none, or when its meta.json is
// unreadable or holds another id. The lock covers only the map, not the file reads, so two threads
// may scan at once; the map stored last stays.
Result<std::optional<std::string>> RunCatalogue::folderOf(std::string_view id) {
  std::string hint;
  {
    std::lock_guard lock(locationsMu_);
    if (auto it = folderOfId_.find(std::string(id)); it != folderOfId_.end()) hint = it->second;
  }
  if (!hint.empty())
    if (auto text = readFile(joinPath(hint, "meta.json")))
      if (auto metaId = parseRunMetaId(*text); metaId && *metaId == id) return hint;
  auto projects = OVK_TRY(readDir(logdir_));
  std::unordered_map<std::string, std::string> found;
  std::optional<std::string> answer;
  for (const auto& p : projects) {
    if (!p.isDir) continue;
    std::string pdir = projectDir(p.name);
    auto runs = readDir(pdir);
    if (!runs) {
      if (exhausted(runs.error())) return fail(runs.error());
      continue;
    }
    for (const auto& r : *runs) {
      if (!r.isDir) continue;
      std::string dir = joinPath(pdir, r.name);
      auto text = readFile(joinPath(dir, "meta.json"));
      if (!text) {
        if (exhausted(text.error())) return fail(text.error());
        continue;
      }
      auto metaId = parseRunMetaId(*text);
      if (!metaId) continue;
      // Must come before the next line, which moves metaId and dir away. Taking the first match
      // agrees with try_emplace, which keeps the first folder for a duplicate id.
      if (!answer && *metaId == id) answer = dir;
      found.try_emplace(std::move(*metaId), std::move(dir));
    }
  }
  // The map is replaced as a whole, so ids of deleted folders drop out; a scan that returned early
  // with an error leaves the old map in place.
  std::lock_guard lock(locationsMu_);
  folderOfId_ = std::move(found);
  return answer;
}

Result<std::vector<RunRecords::Kept>> RunCatalogue::recordsOf(const Deadline& deadline, const std::string& project,
                                                               RunRecords::Clock::time_point now) {
  std::string dir = projectDir(project);
  auto entries = readDir(dir);
  if (!entries) {
    if (entries.error().kind() == ErrorKind::NotFound) return std::vector<RunRecords::Kept>{};
    return fail(Error::wrap("failed to read project directory", entries.error()));
  }
  std::vector<RunRecords::Kept> out;
  for (const auto& e : *entries) {
    if (!e.isDir) continue;
    // Checked before each folder, so one already being read is finished first.
    if (deadline.expired()) return fail(deadline.error());
    auto kept = OVK_TRY(records_.folder(joinPath(dir, e.name), now));
    if (kept.record) out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace ovk::store::detail
