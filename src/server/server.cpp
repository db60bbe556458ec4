/*
 * Builds the dashboard's HTTP server and ties its parts together. New opens the storage, creates
 * the cloud client when a URL is given and sets up the routes. A request enters at ServeHTTP, goes
 * through the layers to the router and on to a handler; on the API routes a returned failure is
 * answered by the error table the route was registered with. Listen has to come before Serve, and
 * Start does both. Shutdown signals running exports, closes the storage and stops the listener.
 */
#include "server/server.h"

#include <sstream>

#include "common/url.h"
#include "common/json_reader.h"
#include "common/json_writer.h"
#include "server/access_token.h"
#include "server/base_path.h"
#include "server/response.h"
#include "server/web_ui.h"

namespace ovk::server {

// The server comes back routed but not bound to an address. Failure to open the storage is the one
// error returned from here; it is wrapped so that the caller sees which step failed.
Result<std::unique_ptr<Server>> Server::New(std::string_view logdir, const AssetTree* webFS, std::string_view remoteURL,
                                            std::string_view apiKey, ServerOptions options) {
  store::StorageOptions so;
  so.IndexCacheDir = options.indexCacheDir;
  so.IndexSlice = options.indexSlice;
  so.StoreSeriesOnFirstRead = true;  // the dashboard charts the runs it shows
  auto storage = store::Storage::New(logdir, so);
  if (!storage) return fail(Error::wrap("failed to create storage", std::move(storage.error())));
  std::unique_ptr<Server> s(new Server(std::move(*storage), webFS, options));
  std::string url = trimTrailingSlashes(std::string(remoteURL));
  // Without a URL remoteClient_ stays null, and handlers test for that before any cloud call.
  if (!remoteURL.empty()) {
    client::ClientOptions co;
    co.timeout = options.cloudTimeout;
    s->remoteClient_ = client::Client::NewWithAPIKey(url, std::string(apiKey), co);
  }
  // ServeHTTP dereferences router_ unchecked, so the routes must be in place before the server can
  // accept requests.
  s->setupRouter();
  return s;
}

Server::Server(std::unique_ptr<store::Storage> storage, const AssetTree* webFS, ServerOptions options)
    : storage_(std::move(storage)), webFS_(webFS), options_(options) {
  // The callback holds `this`, so the Server must keep its address for as long as the listener
  // lives. New hands it out in a unique_ptr, which moves without moving the object.
  server_ = std::make_unique<Listener>(
      [this](const httplib::Request& http, httplib::Response& res) { ServeHTTP(http, res); }, options_.listener);
}

Server::~Server() = default;

namespace {

// The error rule of each endpoint (endpoint_errors.h); a bad request is 400 on all of them.
using K = ErrorKind;
// In the tables below, a line that names an error kind stands before the {} line for the same
// call, which covers the remaining kinds. Keep the specific lines first when adding one.
constexpr ErrorLine kFromCloud{Call::Cloud, {}, 502, "Failed to fetch from remote"};
constexpr ErrorRule kCannotFail{};  // endpoints that fail only on a bad request
// Also used for the apps route, whose handler lists the same local projects.
constexpr ErrorLine kProjects[] = {{Call::Main, {}, 500, "Failed to list projects"}};
constexpr ErrorLine kRunList[] = {
    {Call::Main, K::Pending, 202},
    {Call::Main, {}, 500, "Failed to list runs"},
    {Call::Cloud, {}, 502, "Failed to fetch remote runs"},
};
constexpr ErrorLine kDiff[] = {
    {Call::Main, K::NotFound, 404, "Run not found: ", true},
    {Call::Main, K::Invalid, 400},
    {Call::Main, K::Pending, 202},
    {Call::Main, {}, 500, "Failed to get run"},
};
// Apart from a pending run and an ambiguous prefix, every storage error reads as a missing run
// here, so this route has no 500 line for Call::Main.
constexpr ErrorLine kRun[] = {
    {Call::Main, K::Pending, 202},
    {Call::Main, K::Invalid, 400},  // a prefix that several runs share
    {Call::Main, {}, 404, "Run not found"},
    kFromCloud,
};
constexpr ErrorLine kMetricNames[] = {
    {Call::Main, K::Pending, 202}, {Call::Main, {}, 500, "Failed to get metric names"}, kFromCloud};
constexpr ErrorLine kLatestMetrics[] = {
    {Call::Main, K::Pending, 202}, {Call::Main, {}, 500, "Failed to get latest metrics"}, kFromCloud};
constexpr ErrorLine kMetricsSummary[] = {
    {Call::Main, K::Pending, 202}, {Call::Main, {}, 500, "Failed to get metrics summary"}, kFromCloud};
constexpr ErrorLine kMetricSeries[] = {
    {Call::Main, K::Pending, 202}, {Call::Main, {}, 500, "Failed to get metric series"}, kFromCloud};
constexpr ErrorLine kContinuations[] = {
    {Call::Main, K::NotFound, 404, "Run not found"}, {Call::Main, {}, 500, "Failed to get continuations"}, kFromCloud};
// Call::Capacity is what exportRun reports when ExportSlots::take() returns null. It is decided
// before the body starts, while the status can still be chosen.
constexpr ErrorLine kExport[] = {
    {Call::Main, K::Pending, 202},
    {Call::Main, K::NotFound, 404},
    {Call::Main, K::Invalid, 400},
    {Call::Main, {}, 500},
    {Call::Capacity, {}, 503, "Too many exports at once", false, "5"},
};
constexpr ErrorLine kGroups[] = {
    {Call::Main, K::Pending, 202},
    {Call::Main, K::Invalid, 400},
    {Call::Main, {}, 500, "Failed to group runs"},
    {Call::Lookup, {}, 404, "Sweep not found"},
};
constexpr ErrorLine kImportance[] = {
    {Call::Main, K::Pending, 202},
    {Call::Main, K::Invalid, 400},
    {Call::Main, {}, 500, "Failed to compute parameter importance"},
    {Call::Lookup, {}, 404, "Sweep not found"},
};
constexpr ErrorLine kSweeps[] = {
    {Call::Main, {}, 500, "Failed to list sweeps"},
    {Call::Cloud, {}, 502, "Failed to fetch remote sweeps"},
};
constexpr ErrorLine kSweep[] = {{Call::Lookup, {}, 404, "Sweep not found"}, kFromCloud};
constexpr ErrorLine kSweepRuns[] = {
    {Call::Lookup, {}, 404, "Sweep not found"},
    {Call::Main, {}, 500, "Failed to get sweep runs"},
    kFromCloud,
};
// The Call::Setting line answers the refusal that writes() returns on a read-only server.
constexpr ErrorLine kStopSweep[] = {
    {Call::Setting, {}, 403},
    {Call::Lookup, {}, 404, "Sweep not found"},
    {Call::Main, {}, 500, "Failed to stop sweep"},
    {Call::Cloud, {}, 502, "Failed to stop remote sweep"},
};

}  // namespace

void Server::setupRouter() {
  using Method = Outcome (Server::*)(Request&, Response&);
  auto h = [this](Method fn) -> Endpoint { return [this, fn](Request& req, Response& res) { return (this->*fn)(req, res); }; };
  // One handler serves two routes. The slug's parameter name differs, and the flag is true only
  // for the projects route, where listRuns may relay the cloud's list and where a plain list
  // applies `status` and records the run ids.
  auto runs = [this](RunListRoute route) -> Endpoint {
    return [this, route](Request& req, Response& res) { return listRuns(req, res, route); };
  };
  Router api;
  // Registers an endpoint together with its error table, so a route cannot be added to the API
  // without choosing one.
  auto route = [&api](const char* method, std::string_view pattern, Endpoint endpoint, ErrorRule rule) {
    api.handle(method, pattern, withErrorRule(std::move(endpoint), rule));
  };
  route("GET", "/config", h(&Server::getConfig), kCannotFail);
  route("GET", "/projects", h(&Server::listProjects), kProjects);
  route("GET", "/projects/{projectSlug}/runs", runs({"projectSlug", true}), kRunList);
  route("GET", "/teams", h(&Server::listTeams), kCannotFail);
  route("GET", "/teams/{teamSlug}/apps", h(&Server::listApps), kProjects);
  route("GET", "/teams/{teamSlug}/apps/{appSlug}/runs", runs({"appSlug", false}), kRunList);
  route("GET", "/projects/{projectSlug}/groups", h(&Server::groupRuns), kGroups);
  route("GET", "/projects/{projectSlug}/importance", h(&Server::paramImportance), kImportance);
  route("GET", "/projects/{projectSlug}/sweeps", h(&Server::listSweeps), kSweeps);
  route("GET", "/sweeps/{sweepID}", h(&Server::getSweep), kSweep);
  route("GET", "/sweeps/{sweepID}/runs", h(&Server::getSweepRuns), kSweepRuns);
  route("POST", "/sweeps/{sweepID}/stop", writes(h(&Server::stopSweep)), kStopSweep);
  route("GET", "/active-run", h(&Server::getActiveRun), kCannotFail);
  route("POST", "/active-run", h(&Server::setActiveRun), kCannotFail);
  route("GET", "/diff", h(&Server::diffRuns), kDiff);
  route("GET", "/runs/{runID}", h(&Server::getRun), kRun);
  route("GET", "/runs/{runID}/metrics", remoteOr(h(&Server::getMetricNames)), kMetricNames);
  // "latest" and "summary" are literals, which the router tries before {metricName}, so the order
  // of these registrations does not matter.
  route("GET", "/runs/{runID}/metrics/latest", remoteOr(h(&Server::getLatestMetrics)), kLatestMetrics);
  route("GET", "/runs/{runID}/metrics/summary", remoteOr(h(&Server::getMetricsSummary)), kMetricsSummary);
  route("GET", "/runs/{runID}/metrics/{metricName}", remoteOr(h(&Server::getMetricSeries), true), kMetricSeries);
  route("GET", "/runs/{runID}/continuations", remoteOr(h(&Server::getContinuations)), kContinuations);
  route("GET", "/runs/{runID}/export", h(&Server::exportRun), kExport);

  Router root;
  root.handle("GET", "/health", [this](Request& req, Response& res) { healthCheck(req, res); });
  root.mount("/api/v1", std::move(api));
  if (webFS_) {
    root.handle("GET", "/*", [this](Request& req, Response& res) { serveWebUI(*webFS_, req, res); });
  } else {
    // Without web assets only "/" has a page; other paths outside "/health" and the API are 404.
    root.handle("GET", "/", [this](Request&, Response& res) { statusPage(storage_->LogDir(), res); });
  }

  // Router can only be moved, while a std::function needs a callable it can copy. The shared_ptr
  // makes the lambda copyable and keeps the routes alive after this method returns.
  auto routes = std::make_shared<Router>(std::move(root));
  router_ = std::make_unique<Chain>(layers(), [routes](Request& req, Response& res) { routes->serve(req, res); });
}

std::vector<Middleware> Server::layers() const {
  std::vector<Middleware> chain{requestIdLayer(), clientAddressLayer(), crashGuardLayer(),
                                deadlineLayer(options_.requestTimeout)};
  if (!options_.basePath.empty()) chain.push_back(basePathLayer(options_.basePath));
  // Takes the shared flag and not its value: the chain is built in New, before Listen knows which
  // address was bound.
  chain.push_back(loopbackHostLayer(loopbackOnly_, options_.allowedHosts));
  chain.push_back(corsLayer(options_.allowedHosts));
  // With an empty token the layer is left out altogether, so no request is asked for one.
  if (!options_.token.empty()) chain.push_back(tokenLayer(options_.token));
  return chain;
}

// Wraps an endpoint that changes data so that it is refused before it runs on a read-only server.
// A route wrapped this way needs a Call::Setting line in its error table. POST /active-run is not
// wrapped: it changes only a value held in memory.
Endpoint Server::writes(Endpoint write) {
  return [this, write = std::move(write)](Request& req, Response& res) -> Outcome {
    if (options_.readOnly) return failed(Call::Setting, Error(std::string(kReadOnly)));
    return write(req, res);
  };
}

void Server::ServeHTTP(const httplib::Request& http, httplib::Response& res) {
  auto req = makeRequest(http);
  // A request that cannot be parsed is answered here, before any layer runs, so it gets none of
  // the headers or checks the layers add.
  if (!req) {
    // The target is not a path, or its escapes are malformed.
    writeTextError(res, 400, "400 Bad Request");
    return;
  }
  (*router_)(*req, res);
}

Result<int> Server::Listen(const std::string& addr) {
  auto port = server_->bind(addr);
  // Must be set before Serve, since the host check reads this flag from the first request on. A
  // failed bind leaves it as it was.
  if (port) loopbackOnly_->store(server_->loopback());
  return port;
}

Status Server::Serve() { return server_->serve(); }

Status Server::Start(const std::string& addr) {
  auto port = Listen(addr);
  if (!port) {
    if (server_->stopped()) return {};  // shut down before it could bind: a normal end
    return std::unexpected(port.error());
  }
  return Serve();
}

Status Server::Shutdown(const Deadline& deadline) {
  // Raised first because exports write their body after their handler has returned, with this flag
  // as their cancel signal. An export still streaming can then end before the listener is asked to
  // stop.
  stopping_->store(true);
  if (storage_) storage_->Close();
  if (server_) return server_->stop(deadline);
  return {};
}

void Server::healthCheck(Request& req, Response& res) {
  // Asks the storage within the request's own deadline.
  if (!storage_->Health(req.deadline)) {
    writeTextError(res, 503, "storage unhealthy");
    return;
  }
  setHeader(res, "Content-Type", "text/plain; charset=utf-8");
  res.status = 200;
  res.body = "ok";
}

Outcome Server::getConfig(Request&, Response& res) {
  JsonWriter w;
  w.beginObject();
  w.key("features").beginObject();
  w.field("apiKeys", false).field("auth", false).field("realtime", false).field("teams", false);
  w.endObject();
  // Tells whether New was given a cloud URL, not whether the cloud can be reached.
  w.field("hasRemote", remoteClient_ != nullptr);
  w.field("logdir", storage_->LogDir());
  w.field("mode", "local");
  w.field("version", kVersion);
  w.fieldOmitEmpty("readOnly", options_.readOnly);
  w.endObject();
  writeJSON(res, 200, std::move(w));
  return {};
}

namespace {

void writeActiveRun(Response& res, const std::string& id) {
  JsonWriter w;
  w.beginObject().field("run_id", id).endObject();
  writeJSON(res, 200, std::move(w));
}

// Decodes the first JSON value of a body; whatever follows it is not read.
Result<Json> firstJsonValue(const std::string& body) {
  // The parser reports malformed text, an empty body included, by throwing. The catch turns that
  // into an Invalid result, so callers check a Result and need no handler of their own.
  try {
    std::istringstream in(body);
    Json v;
    in >> v;
    return v;
  } catch (const std::exception& e) {
    return fail(e.what(), ErrorKind::Invalid);
  }
}

}  // namespace

Outcome Server::getActiveRun(Request&, Response& res) {
  std::string id;
  {
    // The id is copied under the shared lock and written out after its release, so readers do not
    // block each other and a writer waits only for the copy.
    std::shared_lock lock(mu_);
    id = activeRun_;
  }
  writeActiveRun(res, id);
  return {};
}

// Sets or clears the active run. {"run_id": "a"} sets "a"; null, {} and {"run_id": null} all leave
// id empty and so clear it. {"run_id": 5} or an array is a 400.
Outcome Server::setActiveRun(Request& req, Response& res) {
  auto body = firstJsonValue(req.body());
  std::string id;
  bool ok = body.has_value() && (body->is_object() || body->is_null());
  if (ok && body->is_object()) {
    // The key is matched as JSON decoders of records do: exact first, then any case.
    if (const Json* v = findMember(*body, "run_id"); v && !v->is_null()) {
      if (v->is_string()) {
        id = v->get<std::string>();
      } else {
        ok = false;
      }
    }
  }
  // Returns before the lock is taken, so a bad body leaves the current active run unchanged.
  if (!ok) return badRequest("Invalid request body");
  {
    std::unique_lock lock(mu_);
    activeRun_ = id;
  }
  writeActiveRun(res, id);
  return {};
}

// Makes one path segment for a cloud request out of a decoded value. Empty, "." and ".." are
// refused because escaping does not change them and they would name a different path:
// "/api/v1/runs/.." resolves to "/api/v1/". Callers must check for nullopt before they build the
// path.
std::optional<std::string> cloudSegment(std::string_view value) {
  if (value.empty() || value == "." || value == "..") return std::nullopt;
  return pathEscape(value);
}

}  // namespace ovk::server
