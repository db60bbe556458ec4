#pragma once
// The HTTP exchanges of Client (client.h) through the system's HTTP stack: libcurl on POSIX
// systems (transport.cpp), WinHTTP on Windows (platform_windows.cpp). Both follow the same
// rules: http and https only, redirects followed up to ClientOptions::maxRedirects, the
// whole exchange within ClientOptions::timeout, proxies from the environment (https_proxy,
// http_proxy, all_proxy) except for the hosts of the no-proxy list, compressed answers
// accepted, the path sent exactly as built, bodies beyond kMaxBody refused. Thread-safe;
// connections are kept for reuse.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/client.h"
#include "common/error.h"

namespace ovk::client {

// A hostile or broken server must not be able to exhaust memory with one answer; the
// largest real answers (a 10,000-point series) are a few megabytes.
inline constexpr size_t kMaxBody = 256u << 20;

class Transport {
 public:
  // `noProxy`: comma-separated hosts reached without a proxy.
  Transport(const ClientOptions& options, std::string noProxy);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // One exchange; `headers` are "Name: value" lines. Fails only when no answer arrives:
  // "failed to create request: parse ..." (Invalid) for a URL that cannot form a request,
  // "request failed: ..." when nothing or only redirects came back, "failed to read
  // response: ..." when the body broke off; a time-out is DeadlineExceeded.
  Result<RawResponse> send(std::string_view method, const std::string& url, const std::vector<std::string>& headers,
                           const std::string* body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "Get" for "GET": how the failure's cause names the method.
inline std::string methodTitle(std::string_view method) {
  std::string t(method);
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] >= 'A' && t[i] <= 'Z') t[i] = char(t[i] - 'A' + 'a');
  return t;
}

// The failure of an exchange that sent its request: `reading` once the answer had begun.
inline Error exchangeError(std::string_view method, const std::string& url, std::string_view detail, ErrorKind kind,
                           bool reading) {
  Error cause(fmt::format("{} \"{}\": {}", methodTitle(method), url, detail), kind);
  return Error::wrap(reading ? "failed to read response" : "request failed", std::move(cause));
}

// A URL that cannot form a request.
inline Error badURLError(const std::string& url, std::string_view reason) {
  return Error::wrap("failed to create request", Error(fmt::format("parse \"{}\": {}", url, reason), ErrorKind::Invalid));
}

}  // namespace ovk::client
