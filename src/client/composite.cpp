/*
 * Sends each API call to one of two backends. Calls that carry a team slug are routed by the slug,
 * which is stripped of its prefix before the remote side sees it. Calls that carry a run ID are
 * routed by a map of run owners, which GetRuns fills from its successful listings, so a run that
 * was listed first goes straight to its side. That map is the only state changed after
 * construction and is guarded by mu_.
 */
#include "client/composite.h"

#include <mutex>

namespace ovk::client {

std::string encodeRemoteTeamSlug(const std::string& slug) { return kRemoteTeamPrefix + slug; }

bool isRemoteTeamSlug(const std::string& slug) { return slug.starts_with(kRemoteTeamPrefix); }

// Removes one prefix at most: "remote:acme" gives "acme", and a slug without the prefix comes back
// unchanged.
std::string decodeRemoteTeamSlug(const std::string& slug) {
  return isRemoteTeamSlug(slug) ? slug.substr(std::char_traits<char>::length(kRemoteTeamPrefix)) : slug;
}

CompositeClient::CompositeClient(std::shared_ptr<API> local, std::shared_ptr<API> remote)
    : local_(std::move(local)), remote_(std::move(remote)) {}

std::shared_ptr<CompositeClient> NewComposite(std::shared_ptr<API> local, std::shared_ptr<API> remote) {
  return std::make_shared<CompositeClient>(std::move(local), std::move(remote));
}

// A prefixed slug is Remote even when there is no remote side, so the caller gets "remote client
// not configured" instead of local data. A bare slug such as "acme" is Local only when there is no
// remote side; otherwise it goes to the remote one as written.
RunSource CompositeClient::teamSource(const std::string& slug) const {
  if (slug == kLocalTeamSlug) return RunSource::Local;
  if (!isRemoteTeamSlug(slug) && !remote_) return RunSource::Local;
  return RunSource::Remote;
}

// Returns a copy of the entry, so the lock is released before the caller starts a request.
std::optional<RunSource> CompositeClient::sourceForRun(const Uuid& id) const {
  std::shared_lock lk(mu_);
  auto it = runOwners_.find(id);
  if (it == runOwners_.end()) return std::nullopt;
  return it->second;
}

Result<std::vector<Team>> CompositeClient::GetTeams() {
  std::vector<Team> out;
  if (remote_) {
    // An error from the remote listing is dropped: the result then holds the local team alone, and
    // this method never fails.
    if (auto teams = remote_->GetTeams()) {
      for (auto& t : *teams) {
        t.Slug = encodeRemoteTeamSlug(t.Slug);
        out.push_back(std::move(t));
      }
    }
  }
  Team local;
  local.Name = "Local";
  local.Slug = kLocalTeamSlug;
  local.Description = "Local runs";
  local.Role = "owner";
  out.push_back(std::move(local));
  return out;
}

Result<std::vector<App>> CompositeClient::GetApps(const std::string& teamSlug) {
  if (teamSource(teamSlug) == RunSource::Local) {
    if (!local_) return fail("local client not configured");
    // The local side is asked for the fixed slug "local", whatever slug the caller used to get
    // here.
    return local_->GetApps("local");
  }
  if (!remote_) return fail("remote client not configured");
  return remote_->GetApps(decodeRemoteTeamSlug(teamSlug));
}

Result<std::vector<Run>> CompositeClient::GetRuns(const std::string& teamSlug, const std::string& appSlug,
                                                  const std::string& filter) {
  RunSource side = teamSource(teamSlug);
  Result<std::vector<Run>> runs;
  if (side == RunSource::Local) {
    if (!local_) return fail("local client not configured");
    runs = local_->GetRuns("local", appSlug, filter);
  } else {
    if (!remote_) return fail("remote client not configured");
    if (!filter.empty()) return fail("run filters apply to local runs only", ErrorKind::Invalid);
    runs = remote_->GetRuns(decodeRemoteTeamSlug(teamSlug), appSlug, filter);
  }
  if (!runs) return runs;
  // Locked only after the request has finished, so a slow listing does not hold up lookups in
  // sourceForRun. If both sides list the same ID, the later listing wins.
  std::unique_lock lk(mu_);
  for (const auto& r : *runs) runOwners_[r.ID] = side;
  return runs;
}

Result<RunGroups> CompositeClient::GetRunGroups(const std::string& teamSlug, const std::string& appSlug,
                                               const GroupQuery& query) {
  if (teamSource(teamSlug) == RunSource::Local) {
    if (!local_) return fail("local client not configured");
    return local_->GetRunGroups("local", appSlug, query);
  }
  if (!remote_) return fail("remote client not configured");
  auto groups = remote_->GetRunGroups(decodeRemoteTeamSlug(teamSlug), appSlug, query);
  // A cloud server that does not group runs has no such route.
  if (!groups && IsNotFound(groups.error()))
    return fail(Error::wrapFmt("grouping is not available for this server", groups.error()));
  return groups;
}

// The call may be made twice, first on the remote side and then on the local one, so it must be
// repeatable. After a fallback the caller sees the local result or error, not the remote one. A
// recorded owner's error is returned without trying the other side. The side that answers is not
// recorded here, so an unlisted run goes through the same search each time.
template <class T, class F>
Result<T> CompositeClient::routeRun(const Uuid& id, F&& call) {
  if (auto owner = sourceForRun(id)) {
    const auto& side = *owner == RunSource::Local ? local_ : remote_;
    if (side) return call(*side);
  }
  if (remote_) {
    if (auto r = call(*remote_)) return r;
  }
  if (local_) return call(*local_);
  return fail("no client configured");
}

Result<Run> CompositeClient::GetRun(const Uuid& runID, bool includeMetrics) {
  // Capturing by reference is enough because routeRun calls the lambda before it returns.
  return routeRun<Run>(runID, [&](API& a) { return a.GetRun(runID, includeMetrics); });
}

Result<std::vector<std::string>> CompositeClient::GetMetricNames(const Uuid& runID) {
  return routeRun<std::vector<std::string>>(runID, [&](API& a) { return a.GetMetricNames(runID); });
}

Result<std::vector<Metric>> CompositeClient::GetMetricSeries(const Uuid& runID, const std::string& metricName,
                                                             int maxPoints, SeriesReduction reduction) {
  return routeRun<std::vector<Metric>>(
      runID, [&](API& a) { return a.GetMetricSeries(runID, metricName, maxPoints, reduction); });
}

Result<std::vector<Continuation>> CompositeClient::GetContinuations(const Uuid& runID) {
  return routeRun<std::vector<Continuation>>(runID, [&](API& a) { return a.GetContinuations(runID); });
}

Result<std::map<std::string, double>> CompositeClient::GetLatestMetrics(const Uuid& runID) {
  return routeRun<std::map<std::string, double>>(runID, [&](API& a) { return a.GetLatestMetrics(runID); });
}

}  // namespace ovk::client
