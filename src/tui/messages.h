#pragma once
// The messages that the browser's background loads and timers hand back to the UI loop.
// Each load returns exactly one of these (or nothing); all are plain values.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/api.h"
#include "common/error.h"
#include "common/uuid.h"

namespace ovk::tui {

// The 2-second heartbeat: spinner and periodic refresh.
struct TickMsg {};
// Sent 4 seconds after an error or a notice was shown; clears whatever is up then.
struct ClearErrorMsg {};
// A word for the status bar that is not an error (a key that could not do its part).
struct NoticeMsg {
  std::string Text;
};

// A load failed. Also an error in its own right: Error() is the text of Err.
struct ErrorMsg {
  ovk::Error Err;
  const std::string& Error() const { return Err.message(); }
};

struct TeamsLoadedMsg {
  std::vector<client::Team> Teams;
};
struct AppsLoadedMsg {
  std::vector<client::App> Apps;
};
// A silent reload of the project list; an absent list is ignored, an empty one applied.
// Err tells why a reload failed.
struct AppsRefreshedMsg {
  std::optional<std::vector<client::App>> Apps;
  std::optional<ovk::Error> Err;
};
// The runs lists below carry the filter they were read with (empty: every run).
struct RunsLoadedMsg {
  std::vector<client::Run> Runs;
  std::string Filter;
};
// A silent reload of the run list; an absent list, or one read with another filter than
// the one in force, is ignored.
struct RunsRefreshedMsg {
  std::optional<std::vector<client::Run>> Runs;
  std::string Filter;
  std::optional<ovk::Error> Err;
};
// The runs matching a filter just applied or cleared.
struct RunsFilteredMsg {
  std::vector<client::Run> Runs;
  std::string Filter;
};
// The run to open (absent when it was not found) and its metric names.
struct RunLoadedMsg {
  std::shared_ptr<client::Run> Run;
  std::vector<std::string> MetricNames;
};
struct MetricSeriesLoadedMsg {
  std::string MetricName;
  std::vector<client::Metric> Points;
};
// A compared run's series; with Err, its load failed and the chart keeps what it had.
struct ComparisonSeriesLoadedMsg {
  Uuid RunID;
  std::string MetricName;
  std::vector<client::Metric> Points;
  std::optional<ovk::Error> Err;
};
// The server is still reading the open run's rows: how far it is. The load is asked again
// a second later (ReadAgainMsg), each time going on from where the server stopped.
enum class Reading { Run, Series, Groups };
struct StillReadingMsg {
  Reading What;
  Progress Done;
};
struct ReadAgainMsg {
  Reading What;
};
// The groups of the listed runs, read for a key, a metric and the runs filter in force.
struct GroupsLoadedMsg {
  std::string By;
  std::string Metric;
  std::string Filter;
  client::RunGroups Groups;
};
// The groups could not be read (a rejected key in the server's words, a server without
// grouping); Err tells why.
struct GroupsFailedMsg {
  std::string By;
  ovk::Error Err;
};
struct ContinuationsLoadedMsg {
  std::vector<client::Continuation> Continuations;
};

}  // namespace ovk::tui
