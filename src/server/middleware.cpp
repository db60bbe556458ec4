/*
 * Supplies the wrapping layers for request handling and the host and origin rules two of them
 * apply. Each factory returns a closure that receives the request, the response and `next`:
 * calling `next` passes control inward, returning without calling it ends the request there, and
 * code after the call runs on the way out. `Chain` does the nesting. Layers tell each other things
 * only through fields of the request and the response, so their order matters: the crash guard,
 * for one, catches only what layers inside it throw.
 */
#include "server/middleware.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>

#include "common/log.h"
#include "server/net.h"
#include "server/response.h"
#include "server/text.h"

namespace ovk::server {

Chain::Chain(std::vector<Middleware> layers, Handler final) : layers_(std::move(layers)), final_(std::move(final)) {}

// The position travels as an argument, not as a member, so one const chain can serve several
// requests at once. With two layers, run(0) hands layer 0 a `next` that calls run(1), whose `next`
// calls run(2), which is the final handler. That `next` captures `this` and must not outlive the
// chain.
void Chain::run(size_t i, Request& req, Response& res) const {
  if (i == layers_.size()) {
    final_(req, res);
    return;
  }
  layers_[i](req, res, [this, i](Request& rq, Response& rs) { run(i + 1, rq, rs); });
}

namespace {

bool validIP(const std::string& s) { return net::parseAddress(s).family != 0; }

// A host name or address (no port, IPv6 without brackets) that is the local machine.
bool isLoopbackName(std::string_view name) {
  if (equalFold(name, "localhost")) return true;
  auto a = net::parseAddress(std::string(name));
  if (a.family == 4) return a.bytes[0] == 127;
  static const std::array<unsigned char, 16> one = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return a.family == 6 && a.bytes == one;
}

// True for an empty string, so "localhost:" with nothing after the colon counts as well formed.
// The number's range is not checked.
bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits "host[:port]" / "[v6][:port]" into the bare host; false when malformed.
bool splitHostPort(std::string_view hp, std::string_view& host) {
  if (!hp.empty() && hp.front() == '[') {
    size_t close = hp.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8080" the bracket closes at index 4, so the host is the three characters "::1"
    // and the rest is ":8080". The view points into the caller's text and lives no longer than it.
    host = hp.substr(1, close - 1);
    std::string_view rest = hp.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && allDigits(rest.substr(1));
  }
  size_t colon = hp.find(':');
  if (colon == std::string_view::npos) {
    host = hp;
    return !host.empty();
  }
  if (hp.find(':', colon + 1) != std::string_view::npos) return false;  // bare IPv6 needs brackets
  // Assigned before the port is checked, so callers may use `host` only when the result is true.
  host = hp.substr(0, colon);
  return !host.empty() && allDigits(hp.substr(colon + 1));
}

// Compares case exactly; the preflight path upper-cases the requested method first.
bool corsMethod(std::string_view m) {
  return m == "GET" || m == "POST" || m == "PUT" || m == "DELETE" || m == "OPTIONS";
}

// Makes "content-type" into "Content-Type": a letter is raised at the start and after each '-',
// and lowered elsewhere. The preflight can then compare against fixed spellings.
std::string canonicalHeaderKey(std::string_view h) {
  std::string out(h);
  bool up = true;
  for (char& c : out) {
    c = up ? (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) : asciiLower(c);
    up = c == '-';
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// A request sent by a page of another site: its Origin is not allowed, or, without an
// Origin (a browser leaves it out of GETs), the browser says so in Sec-Fetch-Site. An
// allowed Origin decides alone: the dashboard's development server on localhost is another
// site to a server on 127.0.0.1.
bool isCrossSite(const Request& req, bool hasOrigin, bool allowed) {
  if (hasOrigin) return !allowed;
  return equalFold(req.header("Sec-Fetch-Site"), "cross-site");
}

// A link followed from another site to one of the dashboard's pages, which does no store
// work: the dashboard can still be opened from anywhere.
bool opensPage(const Request& req) {
  // All conditions must hold. Browsers send Origin with a cross-site form POST, so that is not
  // exempt, and a page loaded into a frame has another Sec-Fetch-Dest than "document".
  return !req.hasHeader("Origin") && equalFold(req.header("Sec-Fetch-Mode"), "navigate") &&
         equalFold(req.header("Sec-Fetch-Dest"), "document") && !req.path.starts_with("/api/") && req.path != "/health";
}

}  // namespace

bool isLoopbackHost(std::string_view hp) {
  if (hp.empty()) return false;
  // First and last colon differ only when there are at least two: in "::1" they sit at 0 and 1, in
  // "localhost:8080" both at 9.
  if (hp.find(':') != hp.rfind(':') && hp.front() != '[') return isLoopbackName(hp);  // bare "::1"
  std::string_view host;
  return splitHostPort(hp, host) && isLoopbackName(host);
}

// The port is dropped before comparing, so entries of `allowed` must be bare names without one.
bool isAllowedHost(std::string_view hp, const AllowedHosts& allowed) {
  std::string_view host;
  if (!splitHostPort(hp, host)) return false;
  for (const auto& name : allowed)
    if (equalFold(host, name)) return true;
  return false;
}

bool isAllowedOrigin(std::string_view origin, std::string_view requestHost, const AllowedHosts& allowed) {
  std::string_view rest;
  // The strict size test demands something after the scheme. An opaque origin, sent as "null",
  // matches neither scheme and is refused.
  if (origin.size() > 7 && equalFold(origin.substr(0, 7), "http://")) {
    rest = origin.substr(7);
  } else if (origin.size() > 8 && equalFold(origin.substr(0, 8), "https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  // A browser's origin ends after the port, so a path, user part or blank means this is not a
  // plain host[:port].
  if (rest.find_first_of("/?#@ \\") != std::string_view::npos) return false;
  std::string_view host;
  if (!splitHostPort(rest, host)) return false;
  if (isLoopbackName(host) || isAllowedHost(rest, allowed)) return true;
  // Same origin as the request: here the port counts, so "lab.example:8080" does not match a Host
  // of "lab.example". The scheme is not compared.
  return !requestHost.empty() && equalFold(rest, requestHost);
}

Middleware requestIdLayer() {
  // A per-process prefix (host name and a random tag) and a counter.
  auto prefix = std::make_shared<std::string>();
  char host[256] = {0};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "localhost");
  std::random_device rd;
  *prefix = std::string(host) + "/" + std::to_string(rd() % 100000000u);
  // Shared because std::function needs a copyable closure and an atomic is not; copies of the
  // layer go on with one count.
  auto counter = std::make_shared<std::atomic<uint64_t>>(0);
  return [prefix, counter](Request& req, Response& res, const Handler& next) {
    std::string id = req.header("X-Request-Id");
    if (id.empty()) {
      char num[32];
      // fetch_add returns the old value, so the first identifier ends in "-000001". Six digits are
      // a minimum width; larger counts simply grow longer.
      std::snprintf(num, sizeof num, "-%06llu", (unsigned long long)(counter->fetch_add(1) + 1));
      id = *prefix + num;
    }
    req.requestId = std::move(id);
    next(req, res);
  };
}

Middleware clientAddressLayer() {
  return [](Request& req, Response& res, const Handler& next) {
    std::string ip;
    // Presence decides, not validity: when the first header present holds no valid address, the
    // later ones are not tried and remoteAddr stays as it was.
    if (req.hasHeader("True-Client-IP")) {
      ip = req.header("True-Client-IP");
    } else if (req.hasHeader("X-Real-IP")) {
      ip = req.header("X-Real-IP");
    } else if (req.hasHeader("X-Forwarded-For")) {
      std::string xff = req.header("X-Forwarded-For");
      ip = std::string(trimBlanks(std::string_view(xff).substr(0, xff.find(','))));
    }
    if (!ip.empty() && validIP(ip)) req.remoteAddr = ip;
    next(req, res);
  };
}

Middleware crashGuardLayer() {
  return [](Request& req, Response& res, const Handler& next) {
    std::string what;
    try {
      next(req, res);
      return;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown exception";
    }
    std::fprintf(stderr, "panic: %s\nwhile serving %s %s\n", what.c_str(), req.method.c_str(), req.rawPath.c_str());
    std::fflush(stderr);
    // Drops whatever a handler had written before it threw, with its Content-Type. Other headers
    // already set stay on the answer.
    res.body.clear();
    res.headers.erase("Content-Type");
    res.status = 500;
  };
}

Middleware deadlineLayer(std::chrono::milliseconds limit) {
  return [limit](Request& req, Response& res, const Handler& next) {
    Deadline outer = req.deadline;
    req.deadline = Deadline::after(limit);
    next(req, res);
    // Taken before the outer deadline is put back. Nothing here interrupts a handler; it is only
    // judged after it returns. If `next` throws, the lines below it are skipped.
    bool passed = Deadline::Clock::now() >= req.deadline.when();
    req.deadline = outer;
    if (passed && !statusWritten(res)) res.status = 504;
  };
}

Middleware loopbackHostLayer(std::shared_ptr<const std::atomic<bool>> loopbackOnly, AllowedHosts allowed) {
  return [loopbackOnly, allowed = std::move(allowed)](Request& req, Response& res, const Handler& next) {
    // Read for each request, so a change of the flag after the chain was built takes effect.
    if (loopbackOnly->load()) {
      std::string host = req.header("Host");
      // Browsers always send Host; only a hand-made HTTP/1.0 request may lack it.
      if (!host.empty() && !isLoopbackHost(host) && !isAllowedHost(host, allowed)) {
        writeError(res, 403, "Forbidden");
        return;
      }
    }
    next(req, res);
  };
}

Middleware corsLayer(AllowedHosts allowedHosts) {
  return [allowedHosts = std::move(allowedHosts)](Request& req, Response& res, const Handler& next) {
    bool hasOrigin = req.hasHeader("Origin");
    std::string origin = req.header("Origin");
    bool allowed = hasOrigin && isAllowedOrigin(origin, req.header("Host"), allowedHosts);

    // OPTIONS without this header is no preflight and goes the ordinary way below.
    if (req.method == "OPTIONS" && req.hasHeader("Access-Control-Request-Method")) {
      addHeader(res, "Vary", "Origin");
      addHeader(res, "Vary", "Access-Control-Request-Method");
      addHeader(res, "Vary", "Access-Control-Request-Headers");
      // Refused preflights also get 200; the browser blocks the real request because the allow
      // headers are missing.
      res.status = 200;
      std::string method = upper(req.header("Access-Control-Request-Method"));
      if (!allowed || !corsMethod(method)) return;
      std::vector<std::string> headers;
      std::string list = req.header("Access-Control-Request-Headers");
      std::string_view rest = list;
      while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view h = trimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (h.empty()) continue;
        std::string key = canonicalHeaderKey(h);
        // One unlisted header refuses the whole preflight. No allow header has been set yet, so
        // the answer carries none.
        if (key != "Accept" && key != "Authorization" && key != "Content-Type" && key != "Origin") return;
        headers.push_back(std::move(key));
      }
      // Echoes the origin instead of "*", which browsers reject for requests with credentials.
      setHeader(res, "Access-Control-Allow-Origin", origin);
      setHeader(res, "Access-Control-Allow-Methods", method);
      if (!headers.empty()) {
        std::string joined;
        for (const auto& h : headers) joined += (joined.empty() ? "" : ", ") + h;
        setHeader(res, "Access-Control-Allow-Headers", joined);
      }
      setHeader(res, "Access-Control-Allow-Credentials", "true");
      setHeader(res, "Access-Control-Max-Age", "300");
      return;
    }

    // Added before the refusal, so that caches keep refused and accepted answers apart by Origin
    // too.
    addHeader(res, "Vary", "Origin");
    if (isCrossSite(req, hasOrigin, allowed) && !opensPage(req)) {
      writeError(res, 403, "Forbidden");
      return;
    }
    // Set before `next`, so a handler's error answers can be read by the allowed page as well.
    // Without an Origin, `allowed` is false and nothing is added.
    if (allowed && corsMethod(req.method)) {
      setHeader(res, "Access-Control-Allow-Origin", origin);
      setHeader(res, "Access-Control-Expose-Headers", "Link");
      setHeader(res, "Access-Control-Allow-Credentials", "true");
    }
    next(req, res);
  };
}

}  // namespace ovk::server
