#pragma once
// The HTTP API server: the local log directory as a JSON API under /api/v1, the cloud's
// runs and sweeps passed through under the same paths, a health probe, and the embedded
// dashboard (or a status page when none is embedded).
#include <chrono>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "client/client.h"
#include "common/deadline.h"
#include "common/error.h"
#include "common/version.h"
#include "server/asset_tree.h"
#include "server/endpoint_errors.h"
#include "server/export_slots.h"
#include "server/listener.h"
#include "server/middleware.h"
#include "server/request.h"
#include "server/router.h"
#include "store/storage.h"

namespace ovk::server {

// What a read-only server answers a write with (403).
inline constexpr std::string_view kReadOnly = "this server is read-only: sweeps cannot be stopped";

struct ServerOptions {
  // Deadline of each request; store queries stop when it passes.
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
  // Overall limit of each cloud request.
  std::chrono::milliseconds cloudTimeout{std::chrono::seconds(30)};
  ListenerTimeouts listener;
  // The folder of the store's persistent index cache; empty for none (storage.h).
  std::string indexCacheDir;
  // How long a request reads a run's rows before it answers 202 with how far it has come;
  // the next request goes on from there.
  std::chrono::milliseconds indexSlice{std::chrono::seconds(1)};

  // Behind a reverse proxy; all off by default.
  // The path prefix the proxy passes on, as parseBasePath gives it ("" for none).
  std::string basePath;
  // Names the Host guard and the cross-origin layer accept beside the loopback ones.
  AllowedHosts allowedHosts;
  // The token every request but /health must carry (access_token.h); "" for none.
  std::string token;
  // Stopping a sweep, the one write, is refused (403); /api/v1/config says "readOnly": true.
  bool readOnly = false;
};

// Where a cloud sweep lives.
struct SweepSourceEntry {
  std::string source;  // "remote" when stored
  std::string teamSlug;
  std::string appSlug;
};

class Server {
 public:
  // Opens the store on `logdir` ("failed to create storage: %w") and, when `remoteURL` is
  // not empty, a cloud client (trailing "/" removed). Opens no port.
  static Result<std::unique_ptr<Server>> New(std::string_view logdir, const AssetTree* webFS,
                                             std::string_view remoteURL, std::string_view apiKey,
                                             ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds "host:port" (port 0: a free port) and returns the port.
  Result<int> Listen(const std::string& addr);
  // Serves on the bound port until Shutdown; succeeds when ended by Shutdown (the normal
  // "server closed" end), fails for anything else.
  Status Serve();
  // Listen then Serve.
  Status Start(const std::string& addr);
  // Closes the store, then stops the listener gracefully: no new connections, requests in
  // flight may finish until `deadline` passes ("context deadline exceeded" after that).
  Status Shutdown(const Deadline& deadline);

  // One request through the middleware chain and the routes (what the listener calls).
  void ServeHTTP(const httplib::Request& http, httplib::Response& res);

  const std::string& LogDir() const { return storage_->LogDir(); }
  bool HasRemote() const { return remoteClient_ != nullptr; }

 private:
  Server(std::unique_ptr<store::Storage> storage, const AssetTree* webFS, ServerOptions options);
  void setupRouter();
  // The middleware, outermost first (middleware.h): the proxy and token layers only when
  // their options are set.
  std::vector<Middleware> layers() const;

  // This file: health, configuration and the active run.
  void healthCheck(Request& req, Response& res);
  Outcome getConfig(Request& req, Response& res);
  Outcome getActiveRun(Request& req, Response& res);
  Outcome setActiveRun(Request& req, Response& res);

  // Projects, teams, apps and runs (run_handlers.cpp).
  Outcome listProjects(Request& req, Response& res);
  Outcome listTeams(Request& req, Response& res);
  Outcome listApps(Request& req, Response& res);
  // The two run-list routes: /projects/{projectSlug}/runs, and the cloud's shape of the
  // same list, /teams/{teamSlug}/apps/{appSlug}/runs. Only the project route passes
  // `source=remote&team=SLUG` through to the cloud, applies `status` to the plain list and
  // remembers the plain list's runs as local; both answer a search (run_query.h).
  struct RunListRoute {
    const char* slugParam;
    bool project;
  };
  Outcome listRuns(Request& req, Response& res, const RunListRoute& route);
  Outcome searchRuns(Request& req, Response& res, const std::string& project, const store::RunQuery& query);
  Outcome diffRuns(Request& req, Response& res);
  Outcome getRun(Request& req, Response& res);
  Outcome getMetricNames(Request& req, Response& res);
  Outcome getLatestMetrics(Request& req, Response& res);
  Outcome getMetricsSummary(Request& req, Response& res);
  Outcome getMetricSeries(Request& req, Response& res);
  Outcome getContinuations(Request& req, Response& res);
  // A run's samples at full resolution as a file (documents/sample_export.h):
  // `metric=NAME` (repeatable; none for every metric), `format=csv` (default) or `jsonl`.
  // The body streams from the store as it is sent (chunked), so memory stays within a
  // chunk whatever the run's size, and stops when the client goes away. At most
  // kExportsAtOnce stream at once; another fails for Call::Capacity at once rather than
  // waiting, since a worker held waiting would be a worker taken from every other request.
  Outcome exportRun(Request& req, Response& res);

  // A project's runs together (analysis_handlers.cpp). `groups`: metric=M, by=KEY,
  // filter=EXPR, max_points=N (2..10,000, default 500) as in store/run_groups.h;
  // `importance`: metric=M, agg=latest|min|max, filter=EXPR as in store/param_importance.h.
  // Both keep only the runs of `runs=ID,ID,...` or of `sweep=ID` when given (a 404 for a
  // sweep the project lacks). A missing metric or key, or a bad key, filter, agg or
  // max_points, is a 400.
  Outcome groupRuns(Request& req, Response& res);
  Outcome paramImportance(Request& req, Response& res);

  // An endpoint that writes to the log directory: on a read-only server it fails at once
  // (Call::Setting, kReadOnly), which its rule answers with 403.
  Endpoint writes(Endpoint write);

  // Sweeps (sweep_handlers.cpp).
  Outcome listSweeps(Request& req, Response& res);
  Outcome getSweep(Request& req, Response& res);
  Outcome getSweepRuns(Request& req, Response& res);
  Outcome stopSweep(Request& req, Response& res);

  // Cloud pass-through (remote.cpp).
  bool isRemoteRun(const std::string& id);
  Outcome proxyRemote(Response& res, const std::string& path);
  // An endpoint of a run's data: for a run the cloud holds, the request passes through to
  // the cloud under the same path (cloudPath), with its query when `forwardQuery`;
  // otherwise `local` answers from the log directory.
  Endpoint remoteOr(Endpoint local, bool forwardQuery = false);
  void cacheRemoteRunIDs(std::string_view body);
  void recordRuns(const std::vector<std::string>& ids, const char* source);
  bool isRemoteSweep(const std::string& id);
  SweepSourceEntry getRemoteSweepEntry(const std::string& id);
  void cacheRemoteSweepIDs(std::string_view body, const std::string& teamSlug, const std::string& appSlug);

  std::unique_ptr<store::Storage> storage_;
  std::unique_ptr<Chain> router_;
  std::unique_ptr<Listener> server_;
  const AssetTree* webFS_ = nullptr;
  std::string activeRun_;
  std::shared_ptr<client::Client> remoteClient_;
  std::shared_mutex mu_;
  std::map<std::string, std::string> runSources_;
  std::map<std::string, SweepSourceEntry> sweepSources_;

  // Set by Shutdown: ends the exports still streaming.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  static constexpr int kExportsAtOnce = 2;
  ExportSlots exportSlots_{kExportsAtOnce};

  ServerOptions options_;
  std::shared_ptr<std::atomic<bool>> loopbackOnly_ = std::make_shared<std::atomic<bool>>(false);
};

// Encodes a value taken from a request as one path segment of a cloud path. Empty, "."
// and ".." have no safe form (the cloud's URL handling would resolve them) and give
// nullopt.
std::optional<std::string> cloudSegment(std::string_view value);
// The cloud's path for a request: each segment of its path decoded and escaped again by
// cloudSegment, so no value can change what the path names; nothing when a segment cannot
// stand as one.
std::optional<std::string> cloudPath(const Request& req, bool withQuery);
// The failure of a request whose values leave no safe cloud path (Call::Cloud).
std::unexpected<Failure> unsafeCloudPath();

}  // namespace ovk::server
