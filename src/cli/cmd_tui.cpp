// `ovk tui`: the terminal run browser over a private loopback server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/url.h"
#include "common/env.h"
#include "cli/commands.h"
#include "cli/credentials.h"
#include "cli/options.h"
#include "cli/paths.h"
#include "client/client.h"
#include "client/composite.h"
#include "common/deadline.h"
#include "common/log.h"
#include "server/asset_tree.h"
#include "server/server.h"
#include "termui/program.h"
#include "tui/app.h"

namespace ovk::cli {

// The cloud dashboard's address for a cloud API base URL: trailing "/" removed and the
// "api." that begins the host name taken off (only the first "://api." counts).
std::string remoteToDashboardURL(std::string url) {
  url = trimTrailingSlashes(std::move(url));
  auto pos = url.find("://api.");
  if (pos == std::string::npos) return url;
  return url.erase(pos + 3, 4);
}

int tuiCmd(const Args& args) {
  OptionSet opts("tui");
  std::string logdirOpt, url, apiKey;
  opts.text("logdir", &logdirOpt, "", "Directory containing logs");
  opts.text("url", &url, "", "Remote API base URL");
  opts.text("api-key", &apiKey, "", "Remote API key");
  bool noCache = false;
  opts.flag("no-cache", &noCache, false, "Keep the metrics index in memory only; no index cache");
  auto rest = opts.parse(args);
  if (!rest) return printOptionStop(rest.error());
  if (!rest->empty()) return unexpectedAfterOptions(args, *rest);

  const std::string logdir = resolveLogDir(logdirOpt);
  if (url.empty()) url = envValue("ORVIK_URL");
  if (apiKey.empty()) apiKey = envValue("ORVIK_API_KEY");
  if (url.empty() || apiKey.empty()) {
    // Unreadable credentials are ignored: they are only the last fallback.
    if (auto stored = loadCredentials(); stored && *stored) {
      if (url.empty() && !(*stored)->URL.empty()) url = (*stored)->URL;
      if (apiKey.empty() && !(*stored)->APIKey.empty()) apiKey = (*stored)->APIKey;
    }
  }

  // Nothing may write to the terminal behind the full-screen display.
  log::discard();

  server::ServerOptions options;
  options.indexCacheDir = indexCacheDir(noCache);
  auto created = server::Server::New(logdir, server::embeddedWebAssets(), "", "", options);
  if (!created) {
    std::fprintf(stderr, "Error creating server: %s\n", created.error().message().c_str());
    return 1;
  }
  server::Server& srv = **created;
  // The server binds the free port itself, so no other program can take it in between.
  auto port = srv.Listen("127.0.0.1:0");
  if (!port) {
    std::fprintf(stderr, "Error: %s\n", port.error().message().c_str());
    return 1;
  }
  // Listen leaves the socket listening: a request made before Serve takes it up waits in the
  // socket's queue, so the display may start asking right away.
  const std::string addr = "127.0.0.1:" + std::to_string(*port);
  std::thread serving([&srv] { (void)srv.Serve(); });

  std::shared_ptr<client::API> api = client::Client::New("http://" + addr);
  if (!url.empty()) {
    std::string base = url;
    base = trimTrailingSlashes(std::move(base));
    api = client::NewComposite(api, client::Client::NewWithAPIKey(base, apiKey));
  }
  const std::string dashboard = url.empty() ? "http://" + addr : remoteToDashboardURL(url);

  termui::ProgramOptions popts;
  popts.AltScreen = true;
  popts.MouseAllMotion = true;
  termui::Program<tui::App> program(tui::New(api, dashboard), popts);
  auto ran = program.Run();

  auto st = srv.Shutdown(Deadline::after(std::chrono::seconds(2)));
  if (st) {
    serving.join();
  } else {
    serving.detach();  // requests still running hold the server; do not wait for them
  }
  if (!ran) {
    std::fprintf(stderr, "Error running TUI: %s\n", ran.error().message().c_str());
    std::fflush(nullptr);
    if (!st) std::_Exit(1);
    return 1;
  }
  if (!st) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace ovk::cli
