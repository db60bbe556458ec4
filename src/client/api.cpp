#include "client/api.h"

#include <fmt/format.h>

#include "common/json_writer.h"

namespace ovk::client {

namespace {

// A UUID member: missing, null or "" leave the nil identifier; any other text must parse.
Status getUuid(const JsonFields& f, std::string_view key, Uuid& out) {
  std::string text;
  if (auto st = f.get(key, text); !st) return st;
  if (text.empty()) return {};
  auto id = Uuid::parse(text);
  if (!id) return fail(Error::wrap(fmt::format("invalid {}", key), id.error()));
  out = *id;
  return {};
}

// A map of metric name to number; null values are skipped (no number to show).
Status getFloatMap(const JsonFields& f, std::string_view key, std::map<std::string, double>& out) {
  const Json* m = f.member(key);
  if (!m) return {};
  if (!m->is_object()) return fail(fmt::format("cannot unmarshal {} into {}", m->type_name(), key), ErrorKind::Invalid);
  std::map<std::string, double> result;
  for (auto it = m->begin(); it != m->end(); ++it) {
    if (it->is_null()) continue;
    if (!it->is_number())
      return fail(fmt::format("cannot unmarshal {} into {} value", it->type_name(), key), ErrorKind::Invalid);
    result[it.key()] = it->get<double>();
  }
  out = std::move(result);
  return {};
}

// Starts reading a record: null gives the zero record (false), a non-object an error.
Result<bool> beginRecord(const Json& v, std::string_view what) {
  if (v.is_null()) return false;
  if (auto st = expectObject(v, what); !st) return fail(st.error());
  return true;
}

#define OVK_TRY(expr)                               \
  do {                                              \
    if (auto st_ = (expr); !st_) return fail(st_.error()); \
  } while (0)

void writeMap(JsonWriter& w, const JsonMap& m) {
  w.beginObject();
  for (const auto& [k, v] : m) w.field(k, v);
  w.endObject();
}

template <class T>
void writeOptional(JsonWriter& w, std::string_view key, const std::optional<T>& v) {
  w.key(key);
  if (v)
    w.value(*v);
  else
    w.null();
}

// Seconds from `a` to `b`, without overflow for the zero time.
double secondsBetween(const Time& a, const Time& b) {
  return double(b.unixSeconds() - a.unixSeconds()) + double(b.nanos() - a.nanos()) / 1e9;
}

constexpr std::string_view kApiPrefix = "API error: ";

}  // namespace

Result<Team> readTeam(const Json& v) {
  Team t;
  auto isObj = beginRecord(v, "Team");
  if (!isObj) return fail(isObj.error());
  if (!*isObj) return t;
  JsonFields f(v);
  OVK_TRY(getUuid(f, "id", t.ID));
  OVK_TRY(f.get("name", t.Name));
  OVK_TRY(f.get("slug", t.Slug));
  OVK_TRY(f.get("description", t.Description));
  OVK_TRY(f.get("role", t.Role));
  return t;
}

Result<App> readApp(const Json& v) {
  App a;
  auto isObj = beginRecord(v, "App");
  if (!isObj) return fail(isObj.error());
  if (!*isObj) return a;
  JsonFields f(v);
  OVK_TRY(getUuid(f, "id", a.ID));
  OVK_TRY(f.get("name", a.Name));
  OVK_TRY(f.get("slug", a.Slug));
  OVK_TRY(f.get("description", a.Description));
  OVK_TRY(f.get("run_count", a.RunCount));
  return a;
}

Result<Run> readRun(const Json& v) {
  Run r;
  auto isObj = beginRecord(v, "Run");
  if (!isObj) return fail(isObj.error());
  if (!*isObj) return r;
  JsonFields f(v);
  OVK_TRY(getUuid(f, "id", r.ID));
  OVK_TRY(f.get("name", r.Name));
  OVK_TRY(f.get("status", r.Status));
  OVK_TRY(f.get("tags", r.Tags));
  OVK_TRY(f.get("config", r.Config));
  OVK_TRY(f.get("started_at", r.StartedAt));
  OVK_TRY(f.get("ended_at", r.EndedAt));
  OVK_TRY(f.get("duration_seconds", r.DurationSeconds));
  OVK_TRY(getFloatMap(f, "latest_metrics", r.LatestMetrics));
  OVK_TRY(f.get("last_metric_time", r.LastMetricTime));
  return r;
}

Result<Metric> readMetric(const Json& v) {
  Metric m;
  auto isObj = beginRecord(v, "Metric");
  if (!isObj) return fail(isObj.error());
  if (!*isObj) return m;
  JsonFields f(v);
  OVK_TRY(f.get("time", m.Time));
  OVK_TRY(f.get("name", m.Name));
  OVK_TRY(f.get("step", m.Step));
  OVK_TRY(f.get("value", m.Value));
  return m;
}

Result<Continuation> readContinuation(const Json& v) {
  Continuation c;
  auto isObj = beginRecord(v, "Continuation");
  if (!isObj) return fail(isObj.error());
  if (!*isObj) return c;
  JsonFields f(v);
  OVK_TRY(getUuid(f, "id", c.ID));
  OVK_TRY(getUuid(f, "run_id", c.RunID));
  OVK_TRY(f.get("step", c.Step));
  OVK_TRY(f.get("timestamp", c.Timestamp));
  OVK_TRY(f.get("config_before", c.ConfigBefore));
  OVK_TRY(f.get("config_after", c.ConfigAfter));
  OVK_TRY(f.get("note", c.Note));
  return c;
}

void writeJson(JsonWriter& w, const Team& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("name", v.Name);
  w.field("slug", v.Slug);
  w.field("description", v.Description);
  w.field("role", v.Role);
  w.endObject();
}

void writeJson(JsonWriter& w, const App& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("name", v.Name);
  w.field("slug", v.Slug);
  w.field("description", v.Description);
  w.field("run_count", v.RunCount);
  w.endObject();
}

void writeJson(JsonWriter& w, const Run& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("name", v.Name);
  w.field("status", v.Status);
  w.key("tags").beginArray();
  for (const auto& t : v.Tags) w.value(t);
  w.endArray();
  w.key("config");
  writeMap(w, v.Config);
  w.field("started_at", v.StartedAt);
  writeOptional(w, "ended_at", v.EndedAt);
  writeOptional(w, "duration_seconds", v.DurationSeconds);
  w.key("latest_metrics").beginObject();
  for (const auto& [k, x] : v.LatestMetrics) w.field(k, x);
  w.endObject();
  if (v.LastMetricTime) w.field("last_metric_time", *v.LastMetricTime);
  w.endObject();
}

void writeJson(JsonWriter& w, const Metric& v) {
  w.beginObject();
  w.field("time", v.Time);
  w.field("name", v.Name);
  w.field("step", v.Step);
  w.field("value", v.Value);
  w.endObject();
}

void writeJson(JsonWriter& w, const Continuation& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("run_id", v.RunID.str());
  w.field("step", v.Step);
  w.field("timestamp", v.Timestamp);
  if (!v.ConfigBefore.empty()) {
    w.key("config_before");
    writeMap(w, v.ConfigBefore);
  }
  if (!v.ConfigAfter.empty()) {
    w.key("config_after");
    writeMap(w, v.ConfigAfter);
  }
  if (v.Note) w.field("note", *v.Note);
  w.endObject();
}

bool Run::IsInactive() const { return IsInactiveAt(Time::now()); }

bool Run::IsInactiveAt(const Time& now) const {
  constexpr double kQuiet = 300;  // seconds without news before a running run looks stopped
  if (Status != "running") return false;
  if (secondsBetween(StartedAt, now) < kQuiet) return false;
  return !LastMetricTime || secondsBetween(*LastMetricTime, now) > kQuiet;
}

std::string APIError::message() const { return fmt::format("API error: {} (status {})", Body, StatusCode); }

Error APIError::toError() const { return Error(message(), ErrorKind::Api, StatusCode); }

std::optional<APIError> asAPIError(const Error& err) {
  // Wrapping copies the kind and status outwards, so the innermost Api error is the original.
  const Error* inner = nullptr;
  for (const Error* e = &err; e; e = e->cause())
    if (e->kind() == ErrorKind::Api) inner = e;
  if (!inner) return std::nullopt;
  APIError out{inner->status(), inner->message()};
  std::string_view msg = inner->message();
  std::string suffix = fmt::format(" (status {})", inner->status());
  if (msg.starts_with(kApiPrefix) && msg.ends_with(suffix) && msg.size() >= kApiPrefix.size() + suffix.size())
    out.Body = std::string(msg.substr(kApiPrefix.size(), msg.size() - kApiPrefix.size() - suffix.size()));
  return out;
}

bool IsNotFound(const Error& err) {
  auto api = asAPIError(err);
  return api && api->StatusCode == 404;
}

}  // namespace ovk::client
