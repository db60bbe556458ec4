#pragma once
// The layers every request passes before the router, outermost first: request identifier,
// client address, crash guard, request deadline, loopback host guard, cross-origin layer.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/router.h"

namespace ovk::server {

using Middleware = std::function<void(Request&, Response&, const Handler& next)>;

// Runs the layers in order around a final handler.
class Chain {
 public:
  Chain(std::vector<Middleware> layers, Handler final);
  void operator()(Request& req, Response& res) const { run(0, req, res); }

 private:
  void run(size_t i, Request& req, Response& res) const;
  std::vector<Middleware> layers_;
  Handler final_;
};

// Takes X-Request-Id or makes "<prefix>-<counter>"; kept on the request only.
Middleware requestIdLayer();
// Replaces the client address with True-Client-IP, X-Real-IP or the first X-Forwarded-For
// entry (the first present), when it is a valid IP address.
Middleware clientAddressLayer();
// Catches any exception escaping the later layers: logs it and answers 500 with an empty
// body.
Middleware crashGuardLayer();
// Gives the request a deadline `limit` ahead (store queries observe it). When the handler
// returns after the deadline without having chosen a status, answers 504.
Middleware deadlineLayer(std::chrono::milliseconds limit);
// Host names a reverse proxy passes on (`--allow-host lab.example`): the Host guard accepts
// them beside the loopback ones, and an origin naming one (any scheme, any port) is allowed.
// Compared without regard to ASCII case.
using AllowedHosts = std::vector<std::string>;

// While `loopbackOnly` says the listener is bound to a loopback address, refuses requests
// whose Host names anything but a loopback host or one of `allowed` (403 {"error":
// "Forbidden"}): a page on a foreign site that rebinds its name to 127.0.0.1 cannot talk to
// the server.
Middleware loopbackHostLayer(std::shared_ptr<const std::atomic<bool>> loopbackOnly, AllowedHosts allowed = {});
// Cross-origin layer. Allowed origins: http(s) on localhost, 127.0.0.0/8 or [::1] (any
// port), on a host of `allowed` (any port), or the request's own Host. Allowed methods GET, POST, PUT, DELETE, OPTIONS;
// request headers Accept, Authorization, Content-Type; exposed header Link; credentials;
// preflight age 300 s. Preflights are answered here (without the allow headers for a
// foreign Origin). Any other request from another site is refused with 403 before it
// reaches a handler, whatever its method: one whose Origin is not allowed, or one without
// an Origin that the browser marks "Sec-Fetch-Site: cross-site". Only a link followed to a
// dashboard page (a navigation outside /api/ and /health) still opens it. Requests without
// these headers (curl, the terminal UI) and same-origin pages are unaffected.
Middleware corsLayer(AllowedHosts allowed = {});

// The origin and host rules, exposed for tests.
bool isLoopbackHost(std::string_view hostWithOptionalPort);
bool isAllowedHost(std::string_view hostWithOptionalPort, const AllowedHosts& allowed);
bool isAllowedOrigin(std::string_view origin, std::string_view requestHost, const AllowedHosts& allowed = {});

}  // namespace ovk::server
