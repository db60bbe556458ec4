// Hyper-parameter sweeps: reading .sweeps/<id>/sweep.json and marking a sweep stopped.
#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "store/files.h"
#include "store/storage.h"
#include "store/file_writes.h"

namespace ovk::store {

using detail::joinPath;

namespace {

constexpr const char* kSweepsDir = ".sweeps";
constexpr const char* kSweepFile = "sweep.json";
constexpr const char* kSweepTemp = ".sweep.json.tmp";  // StopSweep's one temporary file

// The sweep.json path of a sweep, or a not-found error when either name cannot stand as
// one folder name (such a name never reaches outside its parent folder).
Result<std::string> sweepFilePath(const std::string& logdir, std::string_view project,
                                  std::string_view sweepId) {
  // The check comes before any path is used. The error still spells out the path and has the kind
  // NotFound, so a bad name looks to callers like a sweep that does not exist.
  if (!detail::isSingleFolderName(project) || !detail::isSingleFolderName(sweepId))
    return fail(Error(fmt::format("open {}: no such file or directory",
                                  joinPath(joinPath(joinPath(logdir, project), kSweepsDir),
                                           joinPath(sweepId, kSweepFile))),
                      ErrorKind::NotFound));
  return joinPath(joinPath(joinPath(joinPath(logdir, project), kSweepsDir), sweepId), kSweepFile);
}

Result<std::string> readSweepFile(const std::string& logdir, std::string_view project,
                                  std::string_view sweepId) {
  auto path = sweepFilePath(logdir, project, sweepId);
  if (!path) return fail(path.error());
  return detail::readFile(*path);
}

// Text that Time::parse refuses becomes a default-built Time instead of an error, so a bad
// timestamp alone does not make a sweep unreadable.
Time timeOrZero(const std::string& text) {
  auto t = Time::parse(text);
  return t ? *t : Time();
}

// The `runs` member: an array of objects whose `run_id` is text. Returns the identifiers
// in file order (empty ones included).
Result<std::vector<std::string>> readSweepRunIds(const Json& doc) {
  std::vector<std::string> ids;
  const Json* runs = JsonFields(doc).member("runs");
  // Without a `runs` member the sweep simply has no runs; a member of another type is an error
  // below.
  if (!runs) return ids;
  if (!runs->is_array())
    return fail(wrongJsonType(*runs, "field \"runs\"", "a list"));
  for (const auto& e : *runs) {
    std::string id;
    // A null entry keeps its place as an empty identifier: [{"run_id": "a"}, null] gives "a" and
    // "". GetSweepRuns skips the empty ones.
    if (!e.is_null()) {
      if (auto s = expectObject(e, "an entry of \"runs\""); !s) return fail(s.error());
      if (auto s = JsonFields(e).get("run_id", id); !s) return fail(s.error());
    }
    ids.push_back(std::move(id));
  }
  return ids;
}

Result<Sweep> decodeSweep(std::string_view text, std::string_view folderName) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  if (auto s = expectObject(*doc, "sweep.json"); !s) return fail(s.error());
  JsonFields f(*doc);
  Sweep sw;
  std::string startedAt, createdAt;
  // The braced list makes every get call, left to right, before the loop tests the first result.
  // With several bad members, the error returned is therefore that of the earliest one in this
  // list.
  for (auto s : {f.get("id", sw.ID), f.get("name", sw.Name), f.get("status", sw.Status),
                 f.get("method", sw.Method), f.get("metric_name", sw.MetricName),
                 f.get("metric_goal", sw.MetricGoal), f.get("config", sw.Config),
                 f.get("max_runs", sw.MaxRuns), f.get("best_run_id", sw.BestRunID),
                 f.get("best_value", sw.BestValue), f.get("run_count", sw.RunCount),
                 f.get("grid_index", sw.GridIndex), f.get("started_at", startedAt),
                 f.get("created_at", createdAt)})
    if (!s) return fail(s.error());
  if (const Json* ss = f.member("search_space")) {
    auto space = readSearchSpace(*ss);
    if (!space) return fail(space.error());
    sw.SearchSpace = std::move(*space);
  }
  if (const Json* es = f.member("early_stopping")) {
    auto early = readEarlyStoppingConfig(*es);
    if (!early) return fail(early.error());
    sw.EarlyStopping = std::move(*early);
  }
  // The identifiers are thrown away here; the call only checks them. A malformed `runs` member
  // thus rejects the whole sweep, and GetSweepRuns decodes the list again when it needs it.
  if (auto runs = readSweepRunIds(*doc); !runs) return fail(runs.error());

  sw.CreatedAt = timeOrZero(createdAt);
  auto started = Time::parse(startedAt);
  // Falls back to the creation time, so sw.CreatedAt has to be set before this line.
  sw.StartedAt = started ? *started : sw.CreatedAt;
  // A file that gives no identifier takes the name of the folder it was found in.
  if (sw.ID.empty()) sw.ID = std::string(folderName);
  return sw;
}

}  // namespace

// Read errors pass through unwrapped, while decoding errors gain a prefix, so the message tells a
// file that could not be read from one that could not be understood.
Result<Sweep> Storage::loadSweep(std::string_view project, std::string_view sweepDir) {
  auto text = readSweepFile(logdir_, project, sweepDir);
  if (!text) return fail(text.error());
  auto sw = decodeSweep(*text, sweepDir);
  if (!sw) return fail(Error::wrap("failed to parse sweep.json", sw.error()));
  return sw;
}

Result<NullableList<Sweep>> Storage::ListSweeps(const Deadline&, std::string_view project) {
  // An unusable project name is answered like a project without a sweeps folder: with a list that
  // is present but empty, not with an error.
  if (!detail::isSingleFolderName(project)) return std::vector<Sweep>{};
  auto entries = detail::readDir(joinPath(joinPath(logdir_, project), kSweepsDir));
  if (!entries) {
    if (entries.error().kind() == ErrorKind::NotFound) return std::vector<Sweep>{};
    return fail(Error::wrap("failed to read sweeps directory", entries.error()));
  }
  std::vector<Sweep> sweeps;
  for (const auto& e : *entries) {
    if (!e.isDir) continue;
    // A sweep that cannot be read or decoded is left out without an error, so one broken
    // sweep.json does not hide the others.
    if (auto sw = loadSweep(project, e.name)) sweeps.push_back(std::move(*sw));
  }
  // A sweeps folder that yields no loadable sweep gives the null list, unlike the missing folder
  // above, which gives a present, empty one. Callers can see the difference.
  if (sweeps.empty()) return NullableList<Sweep>{};
  // Newest first. The stable sort keeps sweeps with equal creation times in the order readDir gave
  // them, and the comparison must stay strict for the sort to be valid.
  std::stable_sort(sweeps.begin(), sweeps.end(),
                   [](const Sweep& a, const Sweep& b) { return a.CreatedAt > b.CreatedAt; });
  return sweeps;
}

Result<SweepInProject> Storage::GetSweepByID(const Deadline&, std::string_view id) {
  auto entries = detail::readDir(logdir_);
  if (!entries) return fail(Error::wrap("failed to read logdir", entries.error()));
  // The id is matched against sweep folder names, not against the `id` member inside the file.
  // Projects are tried in readDir order and the first one whose sweep loads wins; a sweep.json
  // that fails to decode counts as no match, so the search goes on and may end in not found.
  if (detail::isSingleFolderName(id)) {
    for (const auto& e : *entries) {
      if (!e.isDir) continue;
      if (auto sw = loadSweep(e.name, id)) return SweepInProject{std::move(*sw), e.name};
    }
  }
  return fail(Error(fmt::format("sweep not found: {}", id), ErrorKind::NotFound));
}

Result<NullableList<Run>> Storage::GetSweepRuns(const Deadline& deadline, std::string_view project,
                                                std::string_view sweepId) {
  auto text = readSweepFile(logdir_, project, sweepId);
  if (!text) return fail(Error::wrap("sweep not found", text.error()));
  auto doc = parseJson(*text);
  if (!doc) return fail(Error::wrap("failed to parse sweep", doc.error()));
  if (auto s = expectObject(*doc, "sweepRuns"); !s) return fail(Error::wrap("failed to parse sweep", s.error()));
  // Works on the raw document instead of going through decodeSweep, so a bad value in another
  // member, such as `status`, does not keep the runs from being listed.
  auto ids = readSweepRunIds(*doc);
  if (!ids) return fail(Error::wrap("failed to parse sweep", ids.error()));
  NullableList<Run> runs;
  for (const auto& id : *ids) {
    if (id.empty()) continue;
    // The lookup uses the run identifier alone, without the project. Runs that cannot be loaded
    // are skipped, and an identifier listed twice is looked up and returned twice.
    auto run = GetRun(deadline, id);
    if (!run) continue;
    // The list is created with the first run found, so a sweep with no loadable runs returns null
    // rather than an empty list.
    if (!runs) runs.emplace();
    runs->push_back(std::move(*run));
  }
  return runs;
}

Status Storage::StopSweep(const Deadline&, std::string_view project, std::string_view sweepId) {
  auto path = sweepFilePath(logdir_, project, sweepId);
  if (!path) return fail(Error::wrap("sweep not found", path.error()));
  auto text = detail::readFile(*path);
  if (!text) return fail(Error::wrap("sweep not found", text.error()));
  // The edit is made on the parsed document, not on a decoded Sweep, so members that decodeSweep
  // does not know are still there when the file is written back. The current status is not looked
  // at: stopping a stopped sweep just writes the same status again.
  auto doc = parseJson(*text);
  if (!doc) return fail(Error::wrap("failed to parse sweep", doc.error()));
  if (auto s = expectObject(*doc, "map[string]interface {}"); !s)
    return fail(Error::wrap("failed to parse sweep", s.error()));
  (*doc)["status"] = kSweepStopped;
  return detail::replaceFileBelow(logdir_, {project, std::string_view(kSweepsDir), sweepId}, kSweepFile, kSweepTemp,
                                  encodeJson(*doc, "  "), *path);
}

}  // namespace ovk::store
