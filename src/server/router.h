#pragma once
// A small path router: patterns of literal segments, `{name}` parameters (one non-empty
// segment, never a "/") and a final `*` that takes the rest of the path. Matching runs on
// the raw, still percent-encoded path, so an encoded "/" (%2F) stays inside its segment;
// parameters are handed to the handler decoded once. At each segment a literal beats a
// parameter, which beats `*`. A router mounted under a prefix owns every path below it:
// what it does not match is 404 there, never a route of the parent.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/request.h"

namespace ovk::server {

using Handler = std::function<void(Request&, Response&)>;

class Router {
 public:
  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Registers `handler` for exactly one method on `pattern` (which begins with "/").
  void handle(std::string method, std::string_view pattern, Handler handler);
  // Every path equal to `prefix` or below it goes to `sub`, with the prefix removed.
  void mount(std::string_view prefix, Router sub);

  enum class Outcome { Found, MethodNotAllowed, NotFound };
  struct Match {
    Outcome outcome = Outcome::NotFound;
    const Handler* handler = nullptr;
    std::vector<std::pair<std::string, std::string>> rawParams;  // name, raw segment
    std::vector<std::string> allowed;  // methods of the path, for 405
  };
  // Finds the route of a raw path (no query).
  Match match(std::string_view method, std::string_view rawPath) const;

  // Routes the request: fills its parameters and runs the handler; answers 404 ("404 page
  // not found", plain text), 405 (one Allow header per method, empty body), or 400 when a
  // parameter holds a malformed escape.
  void serve(Request& req, Response& res) const;

 private:
  struct Node;
  struct Search;
  using Params = std::vector<std::pair<std::string, std::string>>;
  static std::optional<Match> find(const Node* n, size_t i, Search& s, Params& params);
  std::unique_ptr<Node> root_;
};

}  // namespace ovk::server
