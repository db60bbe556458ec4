#pragma once
// The shared records of the run store: the domain records (runs, sweeps, continuations and
// their parts) and the results of the store's project and metric queries. Plain values; each
// has one JSON form, described by the `jsonForm` table below it (keys, order, omission; see
// common/json_record.h), from which `writeJson` and `readJson` are derived.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json_reader.h"
#include "common/json_record.h"
#include "common/json_writer.h"
#include "common/run_status.h"
#include "common/time.h"
#include "common/uuid.h"

namespace ovk::store {

// Lifecycle of a run: any text, the known values in common/run_status.h.
using RunStatus = std::string;

// Lifecycle of a sweep; "stopped" is what StopSweep writes.
using SweepStatus = std::string;
inline constexpr const char* kSweepRunning = "running";
inline constexpr const char* kSweepCompleted = "completed";
inline constexpr const char* kSweepFailed = "failed";
inline constexpr const char* kSweepStopped = "stopped";

// A list whose absence (written as null) differs from emptiness (written as []).
template <class T>
using NullableList = std::optional<std::vector<T>>;

// Source-control state; every member is left out of the JSON form when empty.
struct GitInfo {
  std::string Commit;
  std::string Branch;
  std::string Remote;
  bool Dirty = false;
  std::string Message;
};
constexpr auto jsonForm(std::type_identity<GitInfo>) {
  return JsonForm("GitInfo",
                  omitEmpty("commit", &GitInfo::Commit),
                  omitEmpty("branch", &GitInfo::Branch),
                  omitEmpty("remote", &GitInfo::Remote),
                  omitEmpty("dirty", &GitInfo::Dirty),
                  omitEmpty("message", &GitInfo::Message));
}

// The host of a run; every member is left out of the JSON form when empty.
struct SystemInfo {
  std::string Hostname;
  std::string OS;
  std::string PythonVersion;
  std::vector<std::string> GPUInfo;
  int64_t CPUCount = 0;
  double MemoryGB = 0;
};
constexpr auto jsonForm(std::type_identity<SystemInfo>) {
  return JsonForm("SystemInfo",
                  omitEmpty("hostname", &SystemInfo::Hostname),
                  omitEmpty("os", &SystemInfo::OS),
                  omitEmpty("python_version", &SystemInfo::PythonVersion),
                  omitEmpty("gpu_info", &SystemInfo::GPUInfo),
                  omitEmpty("cpu_count", &SystemInfo::CPUCount),
                  omitEmpty("memory_gb", &SystemInfo::MemoryGB));
}

// One experiment run.
struct Run {
  Uuid ID;
  std::string Project;
  std::string Name;
  std::optional<std::string> Description;  // never filled by the local store
  RunStatus Status;
  std::vector<std::string> Tags;
  std::optional<ovk::store::GitInfo> GitInfo;
  std::optional<ovk::store::SystemInfo> SystemInfo;
  JsonMap Config;
  std::optional<std::string> ErrorMessage;
  Time StartedAt;  // zero time when unknown
  std::optional<Time> EndedAt;
  std::optional<double> DurationSeconds;
  Time CreatedAt;  // the local store sets it equal to StartedAt
  std::map<std::string, double> LatestMetrics;
  int64_t MetricCount = 0;  // the local store leaves it zero
  std::optional<Time> LastMetricTime;  // filled for "running" runs only

  // True while the run's status is "running".
  bool IsActive() const { return Status == kRunRunning; }
};
constexpr auto jsonForm(std::type_identity<Run>) {
  return JsonForm("Run",
                  field("id", &Run::ID),
                  field("project", &Run::Project),
                  field("name", &Run::Name),
                  omitEmpty("description", &Run::Description),
                  field("status", &Run::Status),
                  omitEmpty("tags", &Run::Tags),
                  omitEmpty("git_info", &Run::GitInfo),
                  omitEmpty("system_info", &Run::SystemInfo),
                  omitEmpty("config", &Run::Config),
                  omitEmpty("error_message", &Run::ErrorMessage),
                  field("started_at", &Run::StartedAt),
                  omitEmpty("ended_at", &Run::EndedAt),
                  omitEmpty("duration_seconds", &Run::DurationSeconds),
                  field("created_at", &Run::CreatedAt),
                  omitEmpty("latest_metrics", &Run::LatestMetrics),
                  omitEmpty("metric_count", &Run::MetricCount),
                  omitEmpty("last_metric_time", &Run::LastMetricTime));
}

// A point where a run was resumed or its configuration changed.
struct Continuation {
  Uuid ID;
  Uuid RunID;
  int64_t Step = 0;
  Time Timestamp;
  JsonMap ConfigBefore;
  JsonMap ConfigAfter;
  std::optional<std::string> Note;
  std::optional<ovk::store::GitInfo> GitInfo;
  std::optional<ovk::store::SystemInfo> SystemInfo;
  Time CreatedAt;  // the local store sets it equal to Timestamp
};
constexpr auto jsonForm(std::type_identity<Continuation>) {
  return JsonForm("Continuation",
                  field("id", &Continuation::ID),
                  field("run_id", &Continuation::RunID),
                  field("step", &Continuation::Step),
                  field("timestamp", &Continuation::Timestamp),
                  omitEmpty("config_before", &Continuation::ConfigBefore),
                  omitEmpty("config_after", &Continuation::ConfigAfter),
                  omitEmpty("note", &Continuation::Note),
                  omitEmpty("git_info", &Continuation::GitInfo),
                  omitEmpty("system_info", &Continuation::SystemInfo),
                  field("created_at", &Continuation::CreatedAt));
}

// One searched parameter of a sweep.
struct ParameterSpec {
  std::string Name;
  std::string Type;  // "categorical": choices in Values; otherwise a range Min..Max
  std::optional<double> Min;
  std::optional<double> Max;
  std::vector<Json> Values;
};
constexpr auto jsonForm(std::type_identity<ParameterSpec>) {
  return JsonForm("ParameterSpec",
                  field("name", &ParameterSpec::Name),
                  field("type", &ParameterSpec::Type),
                  omitEmpty("min", &ParameterSpec::Min),
                  omitEmpty("max", &ParameterSpec::Max),
                  omitEmpty("values", &ParameterSpec::Values));
}

struct SearchSpace {
  NullableList<ParameterSpec> Parameters;  // null when the sweep's file gives none
};
constexpr auto jsonForm(std::type_identity<SearchSpace>) {
  return JsonForm("SearchSpace",
                  nullWhenAbsent("parameters", &SearchSpace::Parameters));
}

struct EarlyStoppingConfig {
  std::string Method;
  int64_t MinSteps = 0;
  int64_t Warmup = 0;
};
constexpr auto jsonForm(std::type_identity<EarlyStoppingConfig>) {
  return JsonForm("EarlyStoppingConfig",
                  field("method", &EarlyStoppingConfig::Method),
                  field("min_steps", &EarlyStoppingConfig::MinSteps),
                  field("warmup", &EarlyStoppingConfig::Warmup));
}

// A hyper-parameter search over several runs.
struct Sweep {
  std::string ID;  // free text, not a UUID
  std::string Name;
  SweepStatus Status;
  std::string Method;
  std::string MetricName;
  std::string MetricGoal;
  ovk::store::SearchSpace SearchSpace;
  JsonMap Config;
  std::optional<int64_t> MaxRuns;
  std::optional<EarlyStoppingConfig> EarlyStopping;
  std::optional<std::string> BestRunID;
  std::optional<double> BestValue;
  int64_t RunCount = 0;
  int64_t GridIndex = 0;
  Time StartedAt;
  std::optional<Time> EndedAt;  // never filled by the local store
  Time CreatedAt;
};
constexpr auto jsonForm(std::type_identity<Sweep>) {
  return JsonForm("Sweep",
                  field("id", &Sweep::ID),
                  field("name", &Sweep::Name),
                  field("status", &Sweep::Status),
                  field("method", &Sweep::Method),
                  field("metric_name", &Sweep::MetricName),
                  field("metric_goal", &Sweep::MetricGoal),
                  field("search_space", &Sweep::SearchSpace),
                  omitEmpty("config", &Sweep::Config),
                  omitEmpty("max_runs", &Sweep::MaxRuns),
                  omitEmpty("early_stopping", &Sweep::EarlyStopping),
                  omitEmpty("best_run_id", &Sweep::BestRunID),
                  omitEmpty("best_value", &Sweep::BestValue),
                  field("run_count", &Sweep::RunCount),
                  field("grid_index", &Sweep::GridIndex),
                  field("started_at", &Sweep::StartedAt),
                  omitEmpty("ended_at", &Sweep::EndedAt),
                  field("created_at", &Sweep::CreatedAt));
}

// One project folder of the log directory.
struct Project {
  std::string Slug;
  std::string Name;
  int64_t RunCount = 0;
  Time LastUpdated;  // zero time when no run has a meta.json
};
constexpr auto jsonForm(std::type_identity<Project>) {
  return JsonForm("Project",
                  field("slug", &Project::Slug),
                  field("name", &Project::Name),
                  field("run_count", &Project::RunCount),
                  field("last_updated", &Project::LastUpdated));
}

// One metric sample.
struct MetricPoint {
  ovk::Time Time;
  int64_t Step = 0;
  double Value = 0;
};
constexpr auto jsonForm(std::type_identity<MetricPoint>) {
  return JsonForm("MetricPoint",
                  field("time", &MetricPoint::Time),
                  field("step", &MetricPoint::Step),
                  field("value", &MetricPoint::Value));
}

// Statistics of one metric of one run.
struct MetricSummary {
  std::string Name;
  int64_t Count = 0;
  double MinValue = 0;
  double MaxValue = 0;
  double AvgValue = 0;
  double FirstValue = 0;
  double LastValue = 0;
  int64_t FirstStep = 0;
  int64_t LastStep = 0;
  ovk::Time FirstTime;  // whole seconds, local time zone
  ovk::Time LastTime;
};
constexpr auto jsonForm(std::type_identity<MetricSummary>) {
  return JsonForm("MetricSummary",
                  field("name", &MetricSummary::Name),
                  field("count", &MetricSummary::Count),
                  field("min_value", &MetricSummary::MinValue),
                  field("max_value", &MetricSummary::MaxValue),
                  field("avg_value", &MetricSummary::AvgValue),
                  field("first_value", &MetricSummary::FirstValue),
                  field("last_value", &MetricSummary::LastValue),
                  field("first_step", &MetricSummary::FirstStep),
                  field("last_step", &MetricSummary::LastStep),
                  field("first_time", &MetricSummary::FirstTime),
                  field("last_time", &MetricSummary::LastTime));
}

// Statistics of all metrics of one run.
struct MetricsSummary {
  std::string RunID;  // exactly as the caller gave it
  int64_t TotalPoints = 0;
  int64_t MetricCount = 0;
  NullableList<MetricSummary> Metrics;  // ascending by name; null when the run has no samples
};
constexpr auto jsonForm(std::type_identity<MetricsSummary>) {
  return JsonForm("MetricsSummary",
                  field("run_id", &MetricsSummary::RunID),
                  field("total_points", &MetricsSummary::TotalPoints),
                  field("metric_count", &MetricsSummary::MetricCount),
                  nullWhenAbsent("metrics", &MetricsSummary::Metrics));
}

// The writers and readers derived from the tables, under the store's name.
using ovk::readJson;
using ovk::toJson;
using ovk::writeJson;
using ovk::writeJsonMembers;

// Readers of the sub-records that log-directory files carry, with the same keys. A member
// of the wrong JSON type is an error (the file holding it is invalid); unknown keys are
// ignored; missing or null members leave the field empty.
inline Result<GitInfo> readGitInfo(const Json& v) { return readJson<GitInfo>(v); }
inline Result<SystemInfo> readSystemInfo(const Json& v) { return readJson<SystemInfo>(v); }
inline Result<SearchSpace> readSearchSpace(const Json& v) { return readJson<SearchSpace>(v); }
inline Result<EarlyStoppingConfig> readEarlyStoppingConfig(const Json& v) { return readJson<EarlyStoppingConfig>(v); }

}  // namespace ovk::store
