#include "store/records.h"

namespace ovk::store {

void Run::Complete() {
  Status = kRunCompleted;
  EndedAt = Time::now();
}

void Run::Fail(std::string message) {
  Status = kRunFailed;
  ErrorMessage = std::move(message);
  EndedAt = Time::now();
}

namespace {

void writeMap(JsonWriter& w, const JsonMap& m) {
  w.beginObject();
  for (const auto& [k, v] : m) w.field(k, v);
  w.endObject();
}

void writeStrings(JsonWriter& w, const std::vector<std::string>& list) {
  w.beginArray();
  for (const auto& s : list) w.value(s);
  w.endArray();
}

// Members written only when present (a pointer-like field): present-but-empty is still written.
template <class T>
void fieldIfPresent(JsonWriter& w, std::string_view key, const std::optional<T>& v) {
  if (!v) return;
  w.key(key);
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, double> ||
                std::is_same_v<T, int64_t> || std::is_same_v<T, Time>) {
    w.value(*v);
  } else {
    writeJson(w, *v);
  }
}

void mapIfNotEmpty(JsonWriter& w, std::string_view key, const JsonMap& m) {
  if (m.empty()) return;
  w.key(key);
  writeMap(w, m);
}

}  // namespace

void writeJson(JsonWriter& w, const GitInfo& v) {
  w.beginObject();
  w.fieldOmitEmpty("commit", v.Commit);
  w.fieldOmitEmpty("branch", v.Branch);
  w.fieldOmitEmpty("remote", v.Remote);
  w.fieldOmitEmpty("dirty", v.Dirty);
  w.fieldOmitEmpty("message", v.Message);
  w.endObject();
}

void writeJson(JsonWriter& w, const SystemInfo& v) {
  w.beginObject();
  w.fieldOmitEmpty("hostname", v.Hostname);
  w.fieldOmitEmpty("os", v.OS);
  w.fieldOmitEmpty("python_version", v.PythonVersion);
  if (!v.GPUInfo.empty()) {
    w.key("gpu_info");
    writeStrings(w, v.GPUInfo);
  }
  w.fieldOmitEmpty("cpu_count", v.CPUCount);
  w.fieldOmitEmpty("memory_gb", v.MemoryGB);
  w.endObject();
}

void writeJson(JsonWriter& w, const Run& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("project", v.Project);
  w.field("name", v.Name);
  fieldIfPresent(w, "description", v.Description);
  w.field("status", v.Status);
  if (!v.Tags.empty()) {
    w.key("tags");
    writeStrings(w, v.Tags);
  }
  fieldIfPresent(w, "git_info", v.GitInfo);
  fieldIfPresent(w, "system_info", v.SystemInfo);
  mapIfNotEmpty(w, "config", v.Config);
  fieldIfPresent(w, "error_message", v.ErrorMessage);
  w.field("started_at", v.StartedAt);
  fieldIfPresent(w, "ended_at", v.EndedAt);
  fieldIfPresent(w, "duration_seconds", v.DurationSeconds);
  w.field("created_at", v.CreatedAt);
  if (!v.LatestMetrics.empty()) {
    w.key("latest_metrics").beginObject();
    for (const auto& [name, value] : v.LatestMetrics) w.field(name, value);
    w.endObject();
  }
  w.fieldOmitEmpty("metric_count", v.MetricCount);
  fieldIfPresent(w, "last_metric_time", v.LastMetricTime);
  w.endObject();
}

void writeJson(JsonWriter& w, const Continuation& v) {
  w.beginObject();
  w.field("id", v.ID.str());
  w.field("run_id", v.RunID.str());
  w.field("step", v.Step);
  w.field("timestamp", v.Timestamp);
  mapIfNotEmpty(w, "config_before", v.ConfigBefore);
  mapIfNotEmpty(w, "config_after", v.ConfigAfter);
  fieldIfPresent(w, "note", v.Note);
  fieldIfPresent(w, "git_info", v.GitInfo);
  fieldIfPresent(w, "system_info", v.SystemInfo);
  w.field("created_at", v.CreatedAt);
  w.endObject();
}

void writeJson(JsonWriter& w, const ParameterSpec& v) {
  w.beginObject();
  w.field("name", v.Name);
  w.field("type", v.Type);
  fieldIfPresent(w, "min", v.Min);
  fieldIfPresent(w, "max", v.Max);
  if (!v.Values.empty()) {
    w.key("values").beginArray();
    for (const auto& x : v.Values) w.value(x);
    w.endArray();
  }
  w.endObject();
}

void writeJson(JsonWriter& w, const SearchSpace& v) {
  w.beginObject();
  w.key("parameters");
  writeJson(w, v.Parameters);
  w.endObject();
}

void writeJson(JsonWriter& w, const EarlyStoppingConfig& v) {
  w.beginObject();
  w.field("method", v.Method);
  w.field("min_steps", v.MinSteps);
  w.field("warmup", v.Warmup);
  w.endObject();
}

void writeJson(JsonWriter& w, const Sweep& v) {
  w.beginObject();
  w.field("id", v.ID);
  w.field("name", v.Name);
  w.field("status", v.Status);
  w.field("method", v.Method);
  w.field("metric_name", v.MetricName);
  w.field("metric_goal", v.MetricGoal);
  w.key("search_space");
  writeJson(w, v.SearchSpace);
  mapIfNotEmpty(w, "config", v.Config);
  fieldIfPresent(w, "max_runs", v.MaxRuns);
  fieldIfPresent(w, "early_stopping", v.EarlyStopping);
  fieldIfPresent(w, "best_run_id", v.BestRunID);
  fieldIfPresent(w, "best_value", v.BestValue);
  w.field("run_count", v.RunCount);
  w.field("grid_index", v.GridIndex);
  w.field("started_at", v.StartedAt);
  fieldIfPresent(w, "ended_at", v.EndedAt);
  w.field("created_at", v.CreatedAt);
  w.endObject();
}

void writeJson(JsonWriter& w, const Project& v) {
  w.beginObject();
  w.field("slug", v.Slug);
  w.field("name", v.Name);
  w.field("run_count", v.RunCount);
  w.field("last_updated", v.LastUpdated);
  w.endObject();
}

void writeJson(JsonWriter& w, const MetricPoint& v) {
  w.beginObject();
  w.field("time", v.Time);
  w.field("step", v.Step);
  w.field("value", v.Value);
  w.endObject();
}

void writeJson(JsonWriter& w, const MetricSummary& v) {
  w.beginObject();
  w.field("name", v.Name);
  w.field("count", v.Count);
  w.field("min_value", v.MinValue);
  w.field("max_value", v.MaxValue);
  w.field("avg_value", v.AvgValue);
  w.field("first_value", v.FirstValue);
  w.field("last_value", v.LastValue);
  w.field("first_step", v.FirstStep);
  w.field("last_step", v.LastStep);
  w.field("first_time", v.FirstTime);
  w.field("last_time", v.LastTime);
  w.endObject();
}

void writeJson(JsonWriter& w, const MetricsSummary& v) {
  w.beginObject();
  w.field("run_id", v.RunID);
  w.field("total_points", v.TotalPoints);
  w.field("metric_count", v.MetricCount);
  w.key("metrics");
  writeJson(w, v.Metrics);
  w.endObject();
}

// ---- readers ----

namespace {

Status needObject(const Json& v, std::string_view what) { return expectObject(v, what); }

}  // namespace

Result<GitInfo> readGitInfo(const Json& v) {
  GitInfo g;
  if (v.is_null()) return g;
  if (auto s = needObject(v, "GitInfo"); !s) return fail(s.error());
  JsonFields f(v);
  for (auto s : {f.get("commit", g.Commit), f.get("branch", g.Branch), f.get("remote", g.Remote),
                 f.get("dirty", g.Dirty), f.get("message", g.Message)})
    if (!s) return fail(s.error());
  return g;
}

Result<SystemInfo> readSystemInfo(const Json& v) {
  SystemInfo si;
  if (v.is_null()) return si;
  if (auto s = needObject(v, "SystemInfo"); !s) return fail(s.error());
  JsonFields f(v);
  for (auto s : {f.get("hostname", si.Hostname), f.get("os", si.OS),
                 f.get("python_version", si.PythonVersion), f.get("gpu_info", si.GPUInfo),
                 f.get("cpu_count", si.CPUCount), f.get("memory_gb", si.MemoryGB)})
    if (!s) return fail(s.error());
  return si;
}

Result<ParameterSpec> readParameterSpec(const Json& v) {
  ParameterSpec p;
  if (v.is_null()) return p;
  if (auto s = needObject(v, "ParameterSpec"); !s) return fail(s.error());
  JsonFields f(v);
  for (auto s : {f.get("name", p.Name), f.get("type", p.Type), f.get("min", p.Min),
                 f.get("max", p.Max), f.get("values", p.Values)})
    if (!s) return fail(s.error());
  return p;
}

Result<SearchSpace> readSearchSpace(const Json& v) {
  SearchSpace sp;
  if (v.is_null()) return sp;
  if (auto s = needObject(v, "SearchSpace"); !s) return fail(s.error());
  const Json* params = JsonFields(v).member("parameters");
  if (!params) return sp;
  if (!params->is_array())
    return fail(Error("json: cannot unmarshal into field parameters of type []ParameterSpec",
                      ErrorKind::Invalid));
  std::vector<ParameterSpec> list;
  list.reserve(params->size());
  for (const auto& e : *params) {
    auto p = readParameterSpec(e);
    if (!p) return fail(p.error());
    list.push_back(std::move(*p));
  }
  sp.Parameters = std::move(list);
  return sp;
}

Result<EarlyStoppingConfig> readEarlyStoppingConfig(const Json& v) {
  EarlyStoppingConfig e;
  if (v.is_null()) return e;
  if (auto s = needObject(v, "EarlyStoppingConfig"); !s) return fail(s.error());
  JsonFields f(v);
  for (auto s : {f.get("method", e.Method), f.get("min_steps", e.MinSteps),
                 f.get("warmup", e.Warmup)})
    if (!s) return fail(s.error());
  return e;
}

}  // namespace ovk::store
