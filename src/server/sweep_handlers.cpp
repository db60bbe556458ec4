// Sweeps: the local ones of the log directory, and the cloud's passed through under the
// same paths. Each handler returns its failure; the route table's error rule answers it
// (endpoint_errors.h).
#include "server/response.h"
#include "server/server.h"

namespace ovk::server {

namespace {

// The cloud path of one sweep, each value encoded as one segment; nullopt when a value
// has no safe form.
std::optional<std::string> sweepPath(const std::string& team, const std::string& app, const std::string& id,
                                     const char* tail) {
  auto t = cloudSegment(team), a = cloudSegment(app), s = cloudSegment(id);
  if (!t || !a || !s) return std::nullopt;
  // Example: team "t1", app "a1", id "s1" and tail "/stop" give
  // "/api/v1/teams/t1/apps/a1/sweeps/s1/stop". The tail is appended as it is, without encoding, so
  // pass only fixed text.
  return "/api/v1/teams/" + *t + "/apps/" + *a + "/sweeps/" + *s + tail;
}

// What a request about one sweep names: the sweep, and the cloud's team and project when
// it asks the cloud for it (`source=remote&team=T&project=P`, with a cloud to ask).
struct SweepAsk {
  std::string id, team, project;
  bool cloud;
};

SweepAsk sweepAsk(const Request& req, bool haveCloud) {
  SweepAsk ask{req.param("sweepID"), req.query.get("team"), req.query.get("project"), false};
  // All four conditions must hold. With an empty team or project there is no cloud path to build,
  // so the request counts as a local one even with source=remote.
  ask.cloud = req.query.get("source") == "remote" && haveCloud && !ask.team.empty() && !ask.project.empty();
  return ask;
}

}  // namespace

Outcome Server::listSweeps(Request& req, Response& res) {
  std::string project = req.param("projectSlug");
  std::string team = req.query.get("team");
  // The project comes from the route here, so only the team is needed from the query; without a
  // team or a cloud client the local list answers.
  if (req.query.get("source") == "remote" && remoteClient_ && !team.empty()) {
    auto teamSeg = cloudSegment(team);
    auto projectSeg = cloudSegment(project);
    if (!teamSeg || !projectSeg) return unsafeCloudPath();
    auto answer = remoteClient_->RawGet("/api/v1/teams/" + *teamSeg + "/apps/" + *projectSeg + "/sweeps");
    if (!answer) return failed(Call::Cloud, answer.error());
    // Must run before the next line moves the body away. The project goes in as the app slug, the
    // place it also takes in the cloud path.
    cacheRemoteSweepIDs(answer->body, team, project);
    writeRawJSON(res, std::move(answer->body));
    return {};
  }
  auto sweeps = OVK_TRY(storage_->ListSweeps(req.deadline, project));
  writeRecord(res, sweeps);
  return {};
}

Outcome Server::getSweep(Request& req, Response& res) {
  auto [id, team, project, remoteAsked] = sweepAsk(req, remoteClient_ != nullptr);
  // A sweep already known as the cloud's is looked up first, and its stored team and app win over
  // those in the query.
  if (isRemoteSweep(id)) {
    auto entry = getRemoteSweepEntry(id);
    auto path = sweepPath(entry.teamSlug, entry.appSlug, id, "");
    if (!path) return unsafeCloudPath();
    return proxyRemote(res, *path);
  }
  if (remoteAsked) {
    {
      // The inner block ends the lock before the cloud is asked, so other requests do not wait on
      // mu_ for the length of a network call.
      std::unique_lock lock(mu_);
      sweepSources_[id] = SweepSourceEntry{"remote", team, project};
    }
    auto path = sweepPath(team, project, id, "");
    if (!path) return unsafeCloudPath();
    return proxyRemote(res, *path);
  }
  auto found = storage_->GetSweepByID(req.deadline, id);
  if (!found) return failed(Call::Lookup, found.error());
  writeRecord(res, found->sweep);
  return {};
}

Outcome Server::getSweepRuns(Request& req, Response& res) {
  auto [id, team, project, remoteAsked] = sweepAsk(req, remoteClient_ != nullptr);
  // The cloud path for a sweep's runs needs the id alone, so known and newly asked sweeps share
  // one branch and no stored entry is read.
  if (isRemoteSweep(id) || remoteAsked) {
    auto seg = cloudSegment(id);
    if (!seg) return unsafeCloudPath();
    return proxyRemote(res, "/api/v1/sweeps/" + *seg + "/runs");
  }
  auto found = storage_->GetSweepByID(req.deadline, id);
  if (!found) return failed(Call::Lookup, found.error());
  auto runs = OVK_TRY(storage_->GetSweepRuns(req.deadline, found->project, id));
  // When the store gives no list, an empty one stands in, so the answer still has its "runs" key.
  std::vector<store::Run> list = runs.value_or(std::vector<store::Run>{});
  std::vector<std::string> ids;
  for (const auto& r : list) ids.push_back(r.ID.str());
  recordRuns(ids, "local");
  JsonWriter w;
  w.beginObject().key("runs");
  store::writeJson(w, list);
  w.endObject();
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::stopSweep(Request& req, Response& res) {
  auto [id, team, project, remoteAsked] = sweepAsk(req, remoteClient_ != nullptr);
  // Holds the choice made below: set means the cloud stops the sweep, unset means the local store
  // does. Within this method the name hides the free function cloudPath.
  std::optional<std::string> cloudPath;
  if (isRemoteSweep(id)) {
    auto entry = getRemoteSweepEntry(id);
    cloudPath = sweepPath(entry.teamSlug, entry.appSlug, id, "/stop");
    if (!cloudPath) return unsafeCloudPath();
  } else if (remoteAsked) {
    cloudPath = sweepPath(team, project, id, "/stop");
    if (!cloudPath) return unsafeCloudPath();
  }
  if (cloudPath) {
    auto answer = remoteClient_->RawPost(*cloudPath);
    if (!answer) return failed(Call::Cloud, answer.error());
    writeRawJSON(res, std::move(answer->body));
    return {};
  }
  auto found = storage_->GetSweepByID(req.deadline, id);
  if (!found) return failed(Call::Lookup, found.error());
  // The store wants the project as well as the id, hence the lookup first. A failure returns here,
  // before anything is written to the response.
  OVK_TRY(storage_->StopSweep(req.deadline, found->project, id));
  // The record was read before the stop, so its status is updated by hand; otherwise the answer
  // would still show the old one.
  found->sweep.Status = store::kSweepStopped;
  writeRecord(res, found->sweep);
  return {};
}

}  // namespace ovk::server
