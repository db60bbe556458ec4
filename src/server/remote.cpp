// The cloud pass-through: which runs and sweeps live in the cloud, and the relay of a cloud
// answer. `mu_` guards the two source tables and is never held across a cloud call.
#include "common/json_reader.h"
#include "server/response.h"
#include "common/url.h"
#include "server/server.h"

namespace ovk::server {

namespace {

// The non-empty string `id` members of a JSON array of objects; nullopt when the body is
// not such an array.
std::optional<std::vector<std::string>> idsOf(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& item : *parsed) {
    // Null items and missing or null ids are skipped, but any other wrong type rejects the whole
    // body, so callers record either a complete list or nothing.
    if (item.is_null()) continue;
    if (!item.is_object()) return std::nullopt;
    const Json* id = findMember(item, "id");
    if (!id || id->is_null()) continue;
    if (!id->is_string()) return std::nullopt;
    if (auto s = id->get<std::string>(); !s.empty()) ids.push_back(std::move(s));
  }
  return ids;
}

}  // namespace

// An id with no entry counts as local. The shared lock lets several requests look up at once.
bool Server::isRemoteRun(const std::string& id) {
  if (!remoteClient_) return false;
  std::shared_lock lock(mu_);
  auto it = runSources_.find(id);
  return it != runSources_.end() && it->second == "remote";
}

// Splits the still-encoded path first and decodes each segment afterwards, so an encoded slash
// cannot add a segment: "/a%2Fb/c" is split into "a%2Fb" and "c". One segment that fails to decode
// or that cloudSegment rejects voids the whole path.
std::optional<std::string> cloudPath(const Request& req, bool withQuery) {
  std::string path;
  std::string_view rest = req.rawPath;
  while (!rest.empty()) {
    // makeRequest accepts only paths that begin with "/", and each round stops just before the
    // next one, so this removes exactly a slash.
    rest.remove_prefix(1);  // the "/" before each segment
    std::string_view raw = rest.substr(0, rest.find('/'));
    rest.remove_prefix(raw.size());
    auto decoded = pathUnescape(raw);
    if (!decoded) return std::nullopt;
    auto seg = cloudSegment(*decoded);
    if (!seg) return std::nullopt;
    path += "/" + *seg;
  }
  if (withQuery && !req.rawQuery.empty()) path += "?" + req.rawQuery;
  return path;
}

std::unexpected<Failure> unsafeCloudPath() {
  return failed(Call::Cloud, Error("no safe cloud path", ErrorKind::Invalid));
}

Endpoint Server::remoteOr(Endpoint local, bool forwardQuery) {
  // The choice is made per request, not when the handler is built, because runs are recorded while
  // the server works. The handler keeps `this`, so the Server must outlive it.
  return [this, local = std::move(local), forwardQuery](Request& req, Response& res) -> Outcome {
    if (!isRemoteRun(req.param("runID"))) return local(req, res);
    auto path = cloudPath(req, forwardQuery);
    if (!path) return unsafeCloudPath();
    return proxyRemote(res, *path);
  };
}

// Needs `remoteClient_` to be set; remoteOr ensures that, as isRemoteRun is false without a
// client.
Outcome Server::proxyRemote(Response& res, const std::string& path) {
  auto answer = remoteClient_->RawGet(path);
  if (!answer) return failed(Call::Cloud, answer.error());
  writeRawJSON(res, std::move(answer->body));
  return {};
}

void Server::cacheRemoteRunIDs(std::string_view body) {
  auto ids = idsOf(body);
  if (!ids) return;
  recordRuns(*ids, "remote");
}

void Server::recordRuns(const std::vector<std::string>& ids, const char* source) {
  // One exclusive lock covers the whole batch, so readers see all of it or none. A later record
  // for the same id replaces the earlier source.
  std::unique_lock lock(mu_);
  for (const auto& id : ids) runSources_[id] = source;
}

bool Server::isRemoteSweep(const std::string& id) {
  if (!remoteClient_) return false;
  std::shared_lock lock(mu_);
  auto it = sweepSources_.find(id);
  return it != sweepSources_.end() && it->second.source == "remote";
}

// Returns a copy, since the table may change once the lock is released. An unknown id gives a
// default entry.
SweepSourceEntry Server::getRemoteSweepEntry(const std::string& id) {
  std::shared_lock lock(mu_);
  auto it = sweepSources_.find(id);
  return it == sweepSources_.end() ? SweepSourceEntry{} : it->second;
}

void Server::cacheRemoteSweepIDs(std::string_view body, const std::string& teamSlug, const std::string& appSlug) {
  // Parsed before the lock is taken, so a large body does not hold up readers.
  auto ids = idsOf(body);
  if (!ids) return;
  std::unique_lock lock(mu_);
  for (const auto& id : *ids) sweepSources_[id] = SweepSourceEntry{"remote", teamSlug, appSlug};
}

}  // namespace ovk::server
