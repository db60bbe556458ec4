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
#include "common/json_record.h"
#include "common/time.h"
#include "common/uuid.h"

namespace ovk::client {

// Wire records, each with its `jsonForm` table (common/json_record.h), from which
// `readJson<T>` and `writeJson` come. Readers skip unknown keys (matched without regard to
// letter case) and leave missing or null keys at their zero value; a member of the wrong
// JSON type, or a UUID / time that does not parse, fails the whole record. The local
// server's records carry more than these (src/store/records.h) and leave out what is
// empty; these write every member, absent optionals as null, except where the table says
// otherwise.

struct Team {
  Uuid ID;
  std::string Name;
  std::string Slug;
  std::string Description;
  std::string Role;
};
constexpr auto jsonForm(std::type_identity<Team>) {
  return JsonForm("Team",
                  field("id", &Team::ID),
                  field("name", &Team::Name),
                  field("slug", &Team::Slug),
                  field("description", &Team::Description),
                  field("role", &Team::Role));
}

struct App {
  Uuid ID;
  std::string Name;
  std::string Slug;
  std::string Description;
  int64_t RunCount = 0;
};
constexpr auto jsonForm(std::type_identity<App>) {
  return JsonForm("App",
                  field("id", &App::ID),
                  field("name", &App::Name),
                  field("slug", &App::Slug),
                  field("description", &App::Description),
                  field("run_count", &App::RunCount));
}

struct Run {
  Uuid ID;
  std::string Name;
  std::string Status;  // kRunRunning, kRunCompleted, ... (common/run_status.h) or any other text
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
constexpr auto jsonForm(std::type_identity<Run>) {
  return JsonForm("Run",
                  field("id", &Run::ID),
                  field("name", &Run::Name),
                  field("status", &Run::Status),
                  field("tags", &Run::Tags),
                  field("config", &Run::Config),
                  field("started_at", &Run::StartedAt),
                  nullWhenAbsent("ended_at", &Run::EndedAt),
                  nullWhenAbsent("duration_seconds", &Run::DurationSeconds),
                  field("latest_metrics", &Run::LatestMetrics),
                  omitEmpty("last_metric_time", &Run::LastMetricTime));
}

// One sample of a metric series.
struct Metric {
  ovk::Time Time;
  std::string Name;   // empty when the server does not send it (the local server)
  int64_t Step = 0;
  double Value = 0;
};
constexpr auto jsonForm(std::type_identity<Metric>) {
  return JsonForm("Metric",
                  field("time", &Metric::Time),
                  field("name", &Metric::Name),
                  field("step", &Metric::Step),
                  field("value", &Metric::Value));
}

struct Continuation {
  Uuid ID;
  Uuid RunID;
  int64_t Step = 0;
  Time Timestamp;
  JsonMap ConfigBefore;
  JsonMap ConfigAfter;
  std::optional<std::string> Note;
};
constexpr auto jsonForm(std::type_identity<Continuation>) {
  return JsonForm("Continuation",
                  field("id", &Continuation::ID),
                  field("run_id", &Continuation::RunID),
                  field("step", &Continuation::Step),
                  field("timestamp", &Continuation::Timestamp),
                  omitEmpty("config_before", &Continuation::ConfigBefore),
                  omitEmpty("config_after", &Continuation::ConfigAfter),
                  omitEmpty("note", &Continuation::Note));
}

// Grouped curves of one metric (`GET /api/v1/projects/{project}/groups`): the runs a filter
// selects, grouped by the value of one field of the filter language, each group's summary
// over a common step grid.
struct GroupPoint {
  int64_t Step = 0;
  double Mean = 0;
  double Median = 0;
  double Min = 0;
  double Max = 0;
  double Std = 0;
  int64_t N = 0;  // the group's runs that cover the step
};
constexpr auto jsonForm(std::type_identity<GroupPoint>) {
  return JsonForm("GroupPoint",
                  field("step", &GroupPoint::Step),
                  field("mean", &GroupPoint::Mean),
                  field("median", &GroupPoint::Median),
                  field("min", &GroupPoint::Min),
                  field("max", &GroupPoint::Max),
                  field("std", &GroupPoint::Std),
                  field("n", &GroupPoint::N));
}

struct RunGroup {
  Json Key;  // the group's value of the key; null for the runs without it
  std::vector<std::string> Runs;  // run identifiers
  std::vector<GroupPoint> Points;  // in step order
};
constexpr auto jsonForm(std::type_identity<RunGroup>) {
  return JsonForm("RunGroup",
                  field("key", &RunGroup::Key),
                  field("runs", &RunGroup::Runs),
                  field("points", &RunGroup::Points));
}

struct RunGroups {
  std::string Metric;
  std::string By;
  std::vector<RunGroup> Groups;
};
constexpr auto jsonForm(std::type_identity<RunGroups>) {
  return JsonForm("RunGroups",
                  field("metric", &RunGroups::Metric),
                  field("by", &RunGroups::By),
                  field("groups", &RunGroups::Groups));
}

// What GetRunGroups asks for.
struct GroupQuery {
  std::string Metric;
  std::string By;      // a field of the filter language: `config.optimizer`, `tag`, `status`
  std::string Filter;  // a filter expression; empty selects every run
  int MaxPoints = 0;   // the grid's size; <= 0 leaves it to the server
};

// An answer with status 400 or more. As an `ovk::Error` it has kind ErrorKind::Api,
// status() == StatusCode and the message "API error: <body> (status <code>)", and carries
// the body as its cause; wrapping keeps it findable through `asAPIError`.
struct APIError {
  int StatusCode = 0;
  std::string Body;

  std::string message() const;
  Error toError() const;
  // The server's own explanation: the "error" member of a JSON object body, as in
  // {"error": "unknown field 'x'"}; empty when the body holds none.
  std::string ServerMessage() const;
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

// The nine operations of the run browser, in this order. Implementations accept calls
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
  // The groups of a project's runs (those matching `query.Filter`) for one metric. A bad
  // key or filter fails with an APIError of status 400 whose ServerMessage says what is
  // wrong; while the server first reads a run, with a Pending error carrying its progress.
  virtual Result<RunGroups> GetRunGroups(const std::string& teamSlug, const std::string& appSlug,
                                         const GroupQuery& query) = 0;
  // The runs of a project that match `filter`, an expression in the local server's filter
  // language (sent as the `filter` query parameter); an empty filter lists every run. A bad
  // expression fails with an APIError of status 400 whose ServerMessage says what is wrong.
  virtual Result<std::vector<Run>> GetRuns(const std::string& teamSlug, const std::string& appSlug,
                                           const std::string& filter) = 0;
  virtual Result<std::vector<Team>> GetTeams() = 0;
};

}  // namespace ovk::client
