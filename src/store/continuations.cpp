// Continuations of a run, from its folder's continuations.json.
#include <fmt/format.h>

#include "store/files.h"
#include "store/storage.h"

namespace ovk::store {

namespace {

Result<Continuation> readContinuation(const Json& v) {
  Continuation c;
  if (v.is_null()) return c;
  if (auto s = expectObject(v, "a continuation"); !s) return fail(s.error());
  JsonFields f(v);
  std::string id, timestamp;
  // All six reads run before the loop checks the first result, so with several bad fields the
  // error returned is that of the earliest in this list.
  for (auto s : {f.get("id", id), f.get("step", c.Step), f.get("timestamp", timestamp),
                 f.get("config_before", c.ConfigBefore), f.get("config_after", c.ConfigAfter),
                 f.get("note", c.Note)})
    if (!s) return fail(s.error());
  if (const Json* g = f.member("git_info")) {
    auto gi = readGitInfo(*g);
    if (!gi) return fail(gi.error());
    c.GitInfo = std::move(*gi);
  }
  if (const Json* si = f.member("system_info")) {
    auto sys = readSystemInfo(*si);
    if (!sys) return fail(sys.error());
    c.SystemInfo = std::move(*sys);
  }
  // An identifier that does not parse is the nil UUID; the continuation still counts.
  if (auto u = Uuid::parse(id)) c.ID = *u;
  if (auto t = Time::parse(timestamp)) c.Timestamp = *t;
  // Copied after the parse above, so both times agree; a timestamp that does not parse leaves both
  // at the default.
  c.CreatedAt = c.Timestamp;
  return c;
}

}  // namespace

// Finds the run's folder, parses its file, converts the entries in file order, then stamps each
// with the run's UUID, which readContinuation does not know.
Result<std::vector<Continuation>> Storage::GetContinuations(const Deadline&, std::string_view runId) {
  auto dir = runFolder(runId, "run not found: {}");
  if (!dir) return fail(dir.error());

  auto text = detail::readFile(detail::joinPath(*dir, "continuations.json"));
  if (!text) {
    // A run without the file has no continuations, which is an empty list; any other read failure
    // is an error.
    if (text.error().kind() == ErrorKind::NotFound) return std::vector<Continuation>{};
    return fail(Error::wrap("failed to read continuations", text.error()));
  }
  auto doc = parseJson(*text);
  if (!doc) return fail(Error::wrap("failed to parse continuations", doc.error()));
  // A document of null passes and gives an empty list, while an object, string or number fails
  // here.
  if (!doc->is_null() && !doc->is_array())
    return fail(Error::wrap("failed to parse continuations",
                            wrongJsonType(*doc, "continuations.json", "a list")));
  std::vector<Continuation> list;
  if (doc->is_array()) {
    list.reserve(doc->size());
    for (const auto& e : *doc) {
      auto c = readContinuation(e);
      // One bad entry fails the whole list, but a null entry counts as a default continuation:
      // [null] gives a list of one.
      if (!c) return fail(Error::wrap("failed to parse continuations", c.error()));
      list.push_back(std::move(*c));
    }
  }
  // Reached only once the file has been read and parsed, so a missing file returns before the id
  // is checked.
  auto runUuid = Uuid::parse(runId);
  if (!runUuid) return fail(Error::wrap("invalid run ID", runUuid.error()));
  for (auto& c : list) c.RunID = *runUuid;
  return list;
}

}  // namespace ovk::store
