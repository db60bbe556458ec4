#pragma once
// The shared records of the run store: the domain records (runs, sweeps, continuations and
// their parts) and the results of the store's project and metric queries. Plain values; each
// has one JSON form, written by its `writeJson` (members in a fixed order, empty optional
// members left out) and, where the log directory carries the same record, read by `readJson`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json_reader.h"
#include "common/json_writer.h"
#include "common/time.h"
#include "common/uuid.h"

namespace ovk::store {

// Lifecycle of a run. The store passes any text through; these are the values the
// viewers distinguish.
using RunStatus = std::string;
inline constexpr const char* kRunRunning = "running";
inline constexpr const char* kRunCompleted = "completed";
inline constexpr const char* kRunFailed = "failed";
inline constexpr const char* kRunAborted = "aborted";
inline constexpr const char* kRunCanceled = "canceled";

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

// The host of a run; every member is left out of the JSON form when empty.
struct SystemInfo {
  std::string Hostname;
  std::string OS;
  std::string PythonVersion;
  std::vector<std::string> GPUInfo;
  int64_t CPUCount = 0;
  double MemoryGB = 0;
};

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

  // Marks the run completed now.
  void Complete();
  // Marks the run failed now with the given reason.
  void Fail(std::string message);
  // True while the run's status is "running".
  bool IsActive() const { return Status == kRunRunning; }
};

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

// One searched parameter of a sweep.
struct ParameterSpec {
  std::string Name;
  std::string Type;  // "categorical": choices in Values; otherwise a range Min..Max
  std::optional<double> Min;
  std::optional<double> Max;
  std::vector<Json> Values;
};

struct SearchSpace {
  NullableList<ParameterSpec> Parameters;  // null when the sweep's file gives none
};

struct EarlyStoppingConfig {
  std::string Method;
  int64_t MinSteps = 0;
  int64_t Warmup = 0;
};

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

// One project folder of the log directory.
struct Project {
  std::string Slug;
  std::string Name;
  int64_t RunCount = 0;
  Time LastUpdated;  // zero time when no run has a meta.json
};

// One metric sample.
struct MetricPoint {
  ovk::Time Time;
  int64_t Step = 0;
  double Value = 0;
};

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

// Statistics of all metrics of one run.
struct MetricsSummary {
  std::string RunID;  // exactly as the caller gave it
  int64_t TotalPoints = 0;
  int64_t MetricCount = 0;
  NullableList<MetricSummary> Metrics;  // ascending by name; null when the run has no samples
};

// JSON forms.
void writeJson(JsonWriter& w, const GitInfo& v);
void writeJson(JsonWriter& w, const SystemInfo& v);
void writeJson(JsonWriter& w, const Run& v);
void writeJson(JsonWriter& w, const Continuation& v);
void writeJson(JsonWriter& w, const ParameterSpec& v);
void writeJson(JsonWriter& w, const SearchSpace& v);
void writeJson(JsonWriter& w, const EarlyStoppingConfig& v);
void writeJson(JsonWriter& w, const Sweep& v);
void writeJson(JsonWriter& w, const Project& v);
void writeJson(JsonWriter& w, const MetricPoint& v);
void writeJson(JsonWriter& w, const MetricSummary& v);
void writeJson(JsonWriter& w, const MetricsSummary& v);

// A list of records as a JSON array.
template <class T>
void writeJson(JsonWriter& w, const std::vector<T>& list) {
  w.beginArray();
  for (const auto& item : list) writeJson(w, item);
  w.endArray();
}
// An absent list as null, a present one as an array.
template <class T>
void writeJson(JsonWriter& w, const NullableList<T>& list) {
  if (!list) {
    w.null();
    return;
  }
  writeJson(w, *list);
}

// The compact JSON text of one record (or list of records).
template <class T>
std::string toJson(const T& v) {
  JsonWriter w;
  writeJson(w, v);
  return w.take();
}

// Readers of the sub-records that log-directory files carry, with the same keys. A member
// of the wrong JSON type is an error (the file holding it is invalid); unknown keys are
// ignored; missing or null members leave the field empty.
Result<GitInfo> readGitInfo(const Json& v);
Result<SystemInfo> readSystemInfo(const Json& v);
Result<ParameterSpec> readParameterSpec(const Json& v);
Result<SearchSpace> readSearchSpace(const Json& v);
Result<EarlyStoppingConfig> readEarlyStoppingConfig(const Json& v);

}  // namespace ovk::store
