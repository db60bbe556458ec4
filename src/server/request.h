#pragma once
// The per-request view that the middleware and the handlers share: the method, the raw and
// decoded path, the path parameters the router found, the query values, and the deadline
// that bounds the store work of this request.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

#include "common/deadline.h"

namespace ovk::server {

using Response = httplib::Response;

// Query values in the order they appeared; malformed pairs are dropped.
class QueryValues {
 public:
  QueryValues() = default;
  // Parses a raw query string ("a=1&b=x%20y"); keys and values are unescaped with "+" as
  // space. Pairs with a malformed escape or a ';' are dropped, as the usual URL parsers do.
  static QueryValues parse(std::string_view raw);
  // The first value of `key`, or nullopt when absent.
  std::optional<std::string> first(std::string_view key) const;
  // The first value of `key`, or "" when absent.
  std::string get(std::string_view key) const { return first(key).value_or(std::string()); }
  // Every value of `key`, in order.
  std::vector<std::string> all(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

struct Request {
  const httplib::Request* http = nullptr;  // headers and body as received
  std::string method;
  std::string rawPath;   // still percent-encoded, no query
  std::string path;      // decoded once
  std::string rawQuery;  // after "?", "" when none
  QueryValues query;
  // Path parameters, decoded once; the raw (still encoded) segments beside them.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::pair<std::string, std::string>> rawParams;
  Deadline deadline;
  std::string requestId;
  std::string remoteAddr;

  std::string header(const std::string& name) const {
    return http && http->has_header(name) ? http->get_header_value(name) : std::string();
  }
  bool hasHeader(const std::string& name) const { return http && http->has_header(name); }
  const std::string& body() const;
  std::string param(std::string_view name) const;
  std::string rawParam(std::string_view name) const;
};

// Builds the request view from what the listener parsed. Fails (nullopt) when the target is
// not an origin-form path or its path holds a malformed escape.
std::optional<Request> makeRequest(const httplib::Request& http);

}  // namespace ovk::server
