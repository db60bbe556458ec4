#pragma once
// The run browser's view of an experiment server: the wire records that the local server
// and the cloud both answer with, the error they fail with, and the `API` interface that
// the terminal UI is written against (implemented by `Client` and `CompositeClient`).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json_reader.h"
#include "common/time.h"
#include "common/uuid.h"

namespace ovk {
class JsonWriter;
}

namespace ovk::client {

// Wire records. Readers skip unknown keys (matched without regard to letter case) and
// leave missing or null keys at their zero value; a member of the wrong JSON type, or a
// UUID / time that does not parse, fails the whole record.

struct Team {
  Uuid ID;
  std::string Name;
  std::string Slug;
  std::string Description;
  std::string Role;
};

struct App {
  Uuid ID;
  std::string Name;
  std::string Slug;
  std::string Description;
  int64_t RunCount = 0;
};

struct Run {
  Uuid ID;
  std::string Name;
  std::string Status;  // "running", "completed", "failed", ...
  std::vector<std::string> Tags;
  JsonMap Config;
  Time StartedAt;
  std::optional<Time> EndedAt;
  std::optional<double> DurationSeconds;
  std::map<std::string, double> LatestMetrics;
  std::optional<Time> LastMetricTime;

  // A run that claims to be running but has stopped reporting: status "running", started
  // at least 5 minutes ago, and no metric within the last 5 minutes (or none at all).
  bool IsInactive() const;
  bool IsInactiveAt(const Time& now) const;
};

// One sample of a metric series.
struct Metric {
  ovk::Time Time;
  std::string Name;   // empty when the server does not send it (the local server)
  int64_t Step = 0;
  double Value = 0;
};

struct Continuation {
  Uuid ID;
  Uuid RunID;
  int64_t Step = 0;
  Time Timestamp;
  JsonMap ConfigBefore;  // omitted on the wire when empty
  JsonMap ConfigAfter;   // omitted on the wire when empty
  std::optional<std::string> Note;
};

// Readers of one JSON value (an object; null gives the zero record).
Result<Team> readTeam(const Json& v);
Result<App> readApp(const Json& v);
Result<Run> readRun(const Json& v);
Result<Metric> readMetric(const Json& v);
Result<Continuation> readContinuation(const Json& v);

// Writers of the same records, keys in the order of the wire tables. Optional members are
// written as null when absent, except `last_metric_time`, `config_before`, `config_after`
// and `note`, which are left out.
void writeJson(JsonWriter& w, const Team& v);
void writeJson(JsonWriter& w, const App& v);
void writeJson(JsonWriter& w, const Run& v);
void writeJson(JsonWriter& w, const Metric& v);
void writeJson(JsonWriter& w, const Continuation& v);

// An answer with status 400 or more. As an `ovk::Error` it has kind ErrorKind::Api,
// status() == StatusCode and the message "API error: <body> (status <code>)"; wrapping
// keeps it findable through `asAPIError`.
struct APIError {
  int StatusCode = 0;
  std::string Body;

  std::string message() const;
  Error toError() const;
};

// The innermost APIError in the error's cause chain, if any.
std::optional<APIError> asAPIError(const Error& err);
// True when the error is, or wraps, an APIError with status 404.
bool IsNotFound(const Error& err);

// How the server brings a long metric series down to the point budget.
enum class SeriesReduction {
  // The server's own: the local server thins the first 10,000 samples evenly.
  ServerDefault,
  // The whole series cut into buckets of equal step width, each giving its lowest and
  // highest sample, first and last sample kept (`downsample=minmax`). A server that does
  // not know it answers as with ServerDefault.
  MinMax,
};

// The eight operations of the run browser, in this order. Implementations accept calls
// from several threads at once.
class API {
 public:
  virtual ~API() = default;

  virtual Result<std::vector<App>> GetApps(const std::string& teamSlug) = 0;
  virtual Result<std::vector<Continuation>> GetContinuations(const Uuid& runID) = 0;
  virtual Result<std::map<std::string, double>> GetLatestMetrics(const Uuid& runID) = 0;
  virtual Result<std::vector<std::string>> GetMetricNames(const Uuid& runID) = 0;
  // maxPoints <= 0 leaves the point budget to the server.
  virtual Result<std::vector<Metric>> GetMetricSeries(const Uuid& runID, const std::string& metricName,
                                                      int maxPoints, SeriesReduction reduction) = 0;
  virtual Result<Run> GetRun(const Uuid& runID, bool includeMetrics) = 0;
  virtual Result<std::vector<Run>> GetRuns(const std::string& teamSlug, const std::string& appSlug) = 0;
  virtual Result<std::vector<Team>> GetTeams() = 0;
};

}  // namespace ovk::client
