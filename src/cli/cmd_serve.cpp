// `ovk serve`: the local HTTP server with the embedded dashboard, until interrupted.
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/desktop.h"
#include "common/folders.h"
#include "common/env.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/paths.h"
#include "cli/platform.h"
#include "common/deadline.h"
#include "common/log.h"
#include "server/access_token.h"
#include "server/asset_tree.h"
#include "server/base_path.h"
#include "server/middleware.h"
#include "server/net.h"
#include "server/server.h"

namespace ovk::cli {

namespace {

std::string envOr(const std::string& value, const char* name) { return value.empty() ? envValue(name) : value; }

// What the reverse-proxy and access options ask of the server, checked. Bound off loopback
// without a token, the server gets one made here.
struct AccessFlags {
  std::string basePath;
  std::vector<std::string> allowHosts;
  std::string token;
  bool readOnly = false;
};

Result<server::ServerOptions> withAccess(server::ServerOptions o, const std::string& host, AccessFlags flags) {
  auto base = server::parseBasePath(flags.basePath);
  if (!base) return fail(std::move(base.error()));
  for (const auto& name : flags.allowHosts)
    if (name.empty() || name.find_first_of("/:@[] ") != std::string::npos)
      return fail("invalid --allow-host \"" + name + "\": give a host name without a port", ErrorKind::Invalid);
  if (!flags.token.empty() && !server::validToken(flags.token))
    return fail("invalid token: 16 to 256 of the characters A-Z a-z 0-9 . _ ~ -", ErrorKind::Invalid);
  if (flags.token.empty() && !server::isLoopbackHost(host)) flags.token = server::newToken();
  o.basePath = std::move(*base);
  o.allowedHosts = std::move(flags.allowHosts);
  o.token = std::move(flags.token);
  o.readOnly = flags.readOnly;
  return o;
}

// The dashboard's address: the bound address, then the base path and the token when given.
std::string dashboardURL(const std::string& addr, const std::string& basePath, const std::string& token) {
  std::string url = "http://" + addr;
  if (!basePath.empty() || !token.empty()) url += basePath + "/";
  if (!token.empty()) url += "?token=" + token;
  return url;
}

}  // namespace

int serveCmd(const Args& args) {
  OptionSet opts("serve");
  std::string logdirOpt, host, url, apiKey;
  int64_t port = 0;
  bool open = true;
  opts.text("logdir", &logdirOpt, "", "Directory containing logs (default: platform-specific)");
  opts.integer("port", &port, 6767, "Port to listen on");
  opts.text("host", &host, "localhost", "Host to bind to");
  opts.flag("open", &open, true, "Open browser automatically");
  opts.text("url", &url, "", "Remote API base URL (fallback: ORVIK_URL)");
  opts.text("api-key", &apiKey, "", "Remote API key (fallback: ORVIK_API_KEY)");
  bool noCache = false;
  opts.flag("no-cache", &noCache, false, "Keep the metrics index in memory only; no index cache");
  AccessFlags access;
  opts.text("base-path", &access.basePath, "", "Path prefix a reverse proxy passes on, as in /ovk");
  opts.texts("allow-host", &access.allowHosts, "Host name a reverse proxy passes on (repeatable)");
  opts.text("token", &access.token, "",
            "Token every request must carry (fallback: ORVIK_TOKEN; made at start when not on loopback)");
  opts.flag("read-only", &access.readOnly, false, "Refuse to stop sweeps, the one write");
  auto rest = opts.parse(args);
  if (!rest) return printOptionStop(rest.error());
  if (!rest->empty()) return unexpectedAfterOptions(args, *rest);

#ifdef M_ARENA_MAX
  // Requests are answered on a pool of threads; with one heap arena per thread the freed
  // memory of metric queries stays scattered and the process grows under sustained load. A
  // few shared arenas keep it flat at no visible cost on a desktop.
  ::mallopt(M_ARENA_MAX, 2);
#endif
  // Every connection takes a descriptor, and the store holds some more. When the limit
  // cannot be raised the server still runs, accepting fewer connections at once.
  (void)server::net::raiseDescriptorLimit();

  url = envOr(url, "ORVIK_URL");
  apiKey = envOr(apiKey, "ORVIK_API_KEY");
  access.token = envOr(access.token, "ORVIK_TOKEN");
  const bool tokenGiven = !access.token.empty();

  std::string logdir = resolveLogDir(logdirOpt);
  if (auto made = makeDirs(logdir, 0755); !made) {
    log::printf("Failed to create logdir: {}", made.error().message());
    return 1;
  }

  server::ServerOptions defaults;
  defaults.indexCacheDir = indexCacheDir(noCache);
  auto options = withAccess(std::move(defaults), host, std::move(access));
  if (!options) {
    log::printf("Error: {}", options.error().message());
    return 1;
  }
  auto server = server::Server::New(logdir, server::embeddedWebAssets(), url, apiKey, *options);
  if (!server) {
    log::printf("Failed to create server: {}", server.error().message());
    return 1;
  }
  server::Server& srv = **server;
  std::string addr = host + ":" + std::to_string(port);

  platform::holdStopRequests();

  // A port that cannot be had (in use, out of range) ends the command before it shows a URL
  // that would lead to another program.
  if (auto bound = srv.Listen(addr); !bound) {
    log::printf("Server error: {}", bound.error().message());
    return 1;
  }
  // A token made here is shown once, in the address; a given one is the user's to keep.
  const std::string shown = dashboardURL(addr, options->basePath, tokenGiven ? "" : options->token);
  std::thread serving([&srv, shown, logdir] {
    log::write("orvik local viewer");
    log::printf("  Logdir: {}", logdir);
    log::printf("  URL:    {}", shown);
    log::write("");
    log::write("Waiting for runs... (use Ctrl+C to stop)");
    if (auto st = srv.Serve(); !st) log::printf("Server error: {}", st.error().message());
  });

  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::thread browser;
  if (open) {
    browser = std::thread([&, opened = dashboardURL(addr, options->basePath, options->token)] {
      std::unique_lock lock(mu);
      if (cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping; })) return;
      lock.unlock();
      openURL(opened);
    });
  }

  platform::waitForStopRequest();

  log::write("\nShutting down...");
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  cv.notify_all();
  if (browser.joinable()) browser.join();

  auto st = srv.Shutdown(Deadline::after(std::chrono::seconds(5)));
  if (!st) {
    log::printf("Error during shutdown: {}", st.error().message());
    // Requests still running hold the server; end without tearing it down under them.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  serving.join();
  return 0;
}

}  // namespace ovk::cli
