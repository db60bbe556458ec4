#pragma once
// `CompositeClient`: one API over a local side (the loopback server) and a remote side (the
// cloud). Cloud teams are listed with "remote:" before their slugs and the local log
// directory appears as one extra team, "__local__"; every later call is routed by the team
// slug it carries or by the side that listed the run it names. Run filters are the local
// server's: a filtered listing of a cloud team fails (ErrorKind::Invalid) without a request.
// Grouped curves are the local server's too: a cloud server that answers their request with
// 404 fails GetRunGroups with "grouping is not available for this server".
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "client/api.h"

namespace ovk::client {

enum class RunSource { Remote, Local };

class CompositeClient final : public API {
 public:
  // Either side may be absent (nullptr).
  CompositeClient(std::shared_ptr<API> local, std::shared_ptr<API> remote);

  Result<std::vector<App>> GetApps(const std::string& teamSlug) override;
  Result<std::vector<Continuation>> GetContinuations(const Uuid& runID) override;
  Result<std::map<std::string, double>> GetLatestMetrics(const Uuid& runID) override;
  Result<std::vector<std::string>> GetMetricNames(const Uuid& runID) override;
  Result<std::vector<Metric>> GetMetricSeries(const Uuid& runID, const std::string& metricName, int maxPoints,
                                              SeriesReduction reduction) override;
  Result<Run> GetRun(const Uuid& runID, bool includeMetrics) override;
  Result<RunGroups> GetRunGroups(const std::string& teamSlug, const std::string& appSlug,
                                 const GroupQuery& query) override;
  Result<std::vector<Run>> GetRuns(const std::string& teamSlug, const std::string& appSlug,
                                   const std::string& filter) override;
  Result<std::vector<Team>> GetTeams() override;

  // The side that listed the run, if any listing returned it.
  std::optional<RunSource> sourceForRun(const Uuid& id) const;

 private:
  RunSource teamSource(const std::string& slug) const;
  // The run-scoped routing: the recorded owner alone; else the cloud, falling back to the
  // local side when the cloud fails.
  template <class T, class F>
  Result<T> routeRun(const Uuid& id, F&& call);

  std::shared_ptr<API> local_;
  std::shared_ptr<API> remote_;
  mutable std::shared_mutex mu_;
  std::map<Uuid, RunSource> runOwners_;
};

std::shared_ptr<CompositeClient> NewComposite(std::shared_ptr<API> local, std::shared_ptr<API> remote);

// The local pseudo-team's slug and the prefix of cloud team slugs.
inline constexpr const char* kLocalTeamSlug = "__local__";
inline constexpr const char* kRemoteTeamPrefix = "remote:";

std::string encodeRemoteTeamSlug(const std::string& slug);
bool isRemoteTeamSlug(const std::string& slug);
std::string decodeRemoteTeamSlug(const std::string& slug);

}  // namespace ovk::client
