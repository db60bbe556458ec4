/*
 * Turns the text of a run folder's two JSON files into records, with a different strictness for
 * each. Structure and the id of meta.json are checked and the first error is returned, while bad
 * times fall back to the zero time. config.json can't fail: whatever is wrong with it gives an
 * empty map. The functions share no state and can be called in any order.
 */
#include "store/run_meta.h"

#include <cmath>

#include "common/uuid.h"
#include "store/files.h"

namespace ovk::store::detail {

namespace {

// RFC 3339 text to a time keeping its offset; anything unparseable is the zero time.
Time timeOrZero(const std::string& text) {
  auto t = Time::parse(text);
  return t ? *t : Time();
}

}  // namespace

Result<RunMeta> parseRunMeta(std::string_view text) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  if (auto s = expectObject(*doc, "meta.json"); !s) return fail(s.error());
  JsonFields f(*doc);

  RunMeta m;
  Run& r = m.run;
  std::string startedAt;
  std::optional<std::string> endedAt;
  // The list is built before the loop starts, so every field is read and the first error in this
  // order is the one returned.
  for (auto s : {f.get("id", m.idText), f.get("name", r.Name), f.get("project", r.Project),
                 f.get("status", r.Status), f.get("tags", r.Tags), f.get("started_at", startedAt),
                 f.get("ended_at", endedAt), f.get("error_message", r.ErrorMessage),
                 f.get("duration_seconds", r.DurationSeconds)})
    if (!s) return fail(s.error());
  if (const Json* g = f.member("git_info")) {
    auto gi = readGitInfo(*g);
    if (!gi) return fail(gi.error());
    r.GitInfo = std::move(*gi);
  }
  if (const Json* si = f.member("system_info")) {
    auto sys = readSystemInfo(*si);
    if (!sys) return fail(sys.error());
    r.SystemInfo = std::move(*sys);
  }

  auto id = Uuid::parse(m.idText);
  if (!id) return fail(id.error());
  r.ID = *id;
  r.StartedAt = timeOrZero(startedAt);
  // No creation time is read from the file, so the start time stands in for it.
  r.CreatedAt = r.StartedAt;
  if (endedAt) r.EndedAt = timeOrZero(*endedAt);
  return m;
}

Result<std::string> parseRunMetaId(std::string_view text) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  if (auto s = expectObject(*doc, "meta.json"); !s) return fail(s.error());
  std::string id;
  if (auto s = JsonFields(*doc).get("id", id); !s) return fail(s.error());
  return id;
}

std::optional<Time> lastMetricTime(std::optional<double> newestSample) {
  // Written as !(x > 0) so that NaN is rejected too.
  if (!newestSample || !(*newestSample > 0)) return std::nullopt;
  double whole = std::trunc(*newestSample);
  // Also stops infinity, and keeps the cast below within int64_t.
  if (whole > 9.2e12) return std::nullopt;
  return Time::fromUnixLocal(int64_t(whole));
}

JsonMap readRunConfig(const std::string& runDir) {
  auto text = readFile(joinPath(runDir, "config.json"));
  if (!text) return {};
  auto doc = parseJson(*text);
  if (!doc || !doc->is_object()) return {};
  JsonMap out;
  for (auto it = doc->begin(); it != doc->end(); ++it) out.emplace(it.key(), *it);
  return out;
}

}  // namespace ovk::store::detail
