/*
 * Builds the request view the handlers read. makeRequest splits the raw target at the first "?",
 * decodes the path and passes the rest to QueryValues::parse, whose pairs are then searched in
 * order by first and all.
 */
#include "server/request.h"

#include "common/url.h"

namespace ovk::server {

QueryValues QueryValues::parse(std::string_view raw) {
  QueryValues q;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto key = queryUnescape(pair.substr(0, eq));
    // A key without "=" gets an empty value. Only the first "=" splits, so "a=b=c" gives "a" the
    // value "b=c".
    auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string())
                                              : queryUnescape(pair.substr(eq + 1));
    if (!key || !value) continue;
    q.pairs_.emplace_back(std::move(*key), std::move(*value));
  }
  return q;
}

std::optional<std::string> QueryValues::first(std::string_view key) const {
  for (const auto& [k, v] : pairs_)
    if (k == key) return v;
  return std::nullopt;
}

std::vector<std::string> QueryValues::all(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs_)
    if (k == key) out.push_back(v);
  return out;
}

const std::string& Request::body() const {
  // Static, so the returned reference stays valid when there is no underlying request.
  static const std::string empty;
  return http ? http->body : empty;
}

// An absent parameter and an empty one both give "".
std::string Request::param(std::string_view name) const {
  for (const auto& [k, v] : params)
    if (k == name) return v;
  return {};
}

std::string Request::rawParam(std::string_view name) const {
  for (const auto& [k, v] : rawParams)
    if (k == name) return v;
  return {};
}

std::optional<Request> makeRequest(const httplib::Request& http) {
  Request r;
  // Only the pointer is kept, so the view must not outlive `http`.
  r.http = &http;
  r.method = http.method;
  std::string_view target = http.target;
  size_t q = target.find('?');
  r.rawPath = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.rawQuery = std::string(target.substr(q + 1));
  // Refuses targets such as "*" or a full URL.
  if (r.rawPath.empty() || r.rawPath.front() != '/') return std::nullopt;
  auto decoded = pathUnescape(r.rawPath);
  if (!decoded) return std::nullopt;
  r.path = std::move(*decoded);
  r.query = QueryValues::parse(r.rawQuery);
  r.remoteAddr = http.remote_addr;
  return r;
}

}  // namespace ovk::server
