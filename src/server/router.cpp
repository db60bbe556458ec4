/*
 * Keeps the routes in a tree with one level per path segment and walks it for each request.
 * handle() and mount() grow the tree; match() cuts the raw path into segments and lets find()
 * search with backtracking; serve() answers a miss itself, or decodes the parameters and runs the
 * handler. A Match points at a handler stored inside the tree, so routes must be complete before
 * requests are served and must not change while a Match is in use.
 */
#include "server/router.h"

#include <optional>

#include "common/url.h"
#include "server/response.h"

namespace ovk::server {

struct Router::Node {
  // The transparent std::less<> lets a string_view segment be looked up without building a string.
  std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
  std::string paramName;
  std::unique_ptr<Node> param;
  std::unique_ptr<Node> rest;  // the `*` child: a leaf taking whatever remains
  std::unique_ptr<Router> mounted;
  std::vector<std::pair<std::string, Handler>> endpoints;  // method, handler
};

namespace {

std::vector<std::string_view> splitSegments(std::string_view path) {
  // "/" has no segments; "/a/" has "a" and "".
  std::vector<std::string_view> out;
  if (path.size() <= 1) return out;
  // The first character is dropped unchecked, so a path must begin with "/". Empty segments are
  // kept: "/a//b" gives "a", "" and "b".
  path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

std::string_view restOf(std::string_view rawPath, const std::vector<std::string_view>& segs, size_t i) {
  // The raw path from segment i on, with its leading "/".
  if (i >= segs.size()) return {};
  // Steps back onto the "/" before the segment, which works only because the segments are views
  // into this same rawPath. For "/api/v1/runs/x" and i = 2 the result is "/runs/x".
  const char* start = segs[i].data() - 1;
  return std::string_view(start, rawPath.data() + rawPath.size() - start);
}

const Handler* endpointFor(const std::vector<std::pair<std::string, Handler>>& eps, std::string_view method) {
  // When a method was registered twice on one pattern, the first registration answers.
  for (const auto& [m, h] : eps)
    if (m == method) return &h;
  return nullptr;
}

}  // namespace

Router::Router() : root_(std::make_unique<Node>()) {}
// Defaulted here, where Node is complete, because unique_ptr needs the full type to delete it.
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

void Router::handle(std::string method, std::string_view pattern, Handler handler) {
  Node* n = root_.get();
  for (auto seg : splitSegments(pattern)) {
    if (seg == "*") {
      if (!n->rest) n->rest = std::make_unique<Node>();
      n = n->rest.get();
      break;
    }
    if (seg.size() >= 2 && seg.front() == '{' && seg.back() == '}') {
      if (!n->param) n->param = std::make_unique<Node>();
      // A node has one parameter child, so patterns that share this position share its name, and
      // the latest registration sets it.
      n->paramName = std::string(seg.substr(1, seg.size() - 2));
      n = n->param.get();
      continue;
    }
    auto it = n->literals.find(seg);
    if (it == n->literals.end()) it = n->literals.emplace(std::string(seg), std::make_unique<Node>()).first;
    n = it->second.get();
  }
  n->endpoints.emplace_back(std::move(method), std::move(handler));
}

// Prefix segments are all taken literally, even "{x}" or "*". Mounting again at the same prefix
// replaces the earlier router.
void Router::mount(std::string_view prefix, Router sub) {
  Node* n = root_.get();
  for (auto seg : splitSegments(prefix)) {
    auto it = n->literals.find(seg);
    if (it == n->literals.end()) it = n->literals.emplace(std::string(seg), std::make_unique<Node>()).first;
    n = it->second.get();
  }
  n->mounted = std::make_unique<Router>(std::move(sub));
}

struct Router::Search {
  std::string_view method;
  std::string_view rawPath;
  const std::vector<std::string_view>& segs;
  Match best;  // a 405 candidate found on the way
};

namespace {

Router::Match found(const Handler* h, const std::vector<std::pair<std::string, std::string>>& params) {
  Router::Match m;
  m.outcome = Router::Outcome::Found;
  m.handler = h;
  m.rawParams = params;
  return m;
}

}  // namespace

// Depth-first search in priority order; the first full match with the method wins. A path
// that ends on a node with other methods only is remembered for 405 and the search goes on.
std::optional<Router::Match> Router::find(const Node* n, size_t i, Search& s, Params& params) {
  auto noteMethods = [&](const Node* leaf) {
    if (leaf->endpoints.empty() || s.best.outcome != Outcome::NotFound) return;
    s.best.outcome = Outcome::MethodNotAllowed;
    for (const auto& [m, h] : leaf->endpoints) s.best.allowed.push_back(m);
  };
  if (n->mounted) {
    // A mount owns the whole subtree below its prefix.
    std::string_view sub = restOf(s.rawPath, s.segs, i);
    // At the prefix itself nothing remains, so the sub-router is asked for "/". Its answer is
    // returned even when it is NotFound: an empty optional would send the parent on to its own
    // parameter and `*` children.
    Match m = n->mounted->match(s.method, sub.empty() ? std::string_view("/") : sub);
    Params all = params;
    all.insert(all.end(), m.rawParams.begin(), m.rawParams.end());
    m.rawParams = std::move(all);
    return m;
  }
  if (i == s.segs.size()) {
    if (const Handler* h = endpointFor(n->endpoints, s.method)) return found(h, params);
    noteMethods(n);
  } else {
    std::string_view seg = s.segs[i];
    if (auto it = n->literals.find(seg); it != n->literals.end()) {
      if (auto m = find(it->second.get(), i + 1, s, params)) return m;
    }
    // An empty segment never fills a parameter, so "/runs/" does not match "/runs/{runID}".
    if (n->param && !seg.empty()) {
      params.emplace_back(n->paramName, std::string(seg));
      if (auto m = find(n->param.get(), i + 1, s, params)) return m;
      // Undoes the push before the search falls back to `*`, which would otherwise report a
      // parameter from the failed branch.
      params.pop_back();
    }
  }
  if (n->rest) {
    if (const Handler* h = endpointFor(n->rest->endpoints, s.method)) return found(h, params);
    noteMethods(n->rest.get());
  }
  return std::nullopt;
}

Router::Match Router::match(std::string_view method, std::string_view rawPath) const {
  auto segs = splitSegments(rawPath);
  Search s{method, rawPath, segs, {}};
  std::vector<std::pair<std::string, std::string>> params;
  if (auto m = find(root_.get(), 0, s, params)) return std::move(*m);
  return std::move(s.best);
}

void Router::serve(Request& req, Response& res) const {
  Match m = match(req.method, req.rawPath);
  switch (m.outcome) {
    case Outcome::NotFound:
      writeNotFound(res);
      return;
    case Outcome::MethodNotAllowed:
      for (const auto& method : m.allowed) addHeader(res, "Allow", method);
      res.status = 405;
      return;
    case Outcome::Found:
      break;
  }
  req.rawParams = m.rawParams;
  req.params.clear();
  for (const auto& [name, raw] : m.rawParams) {
    // Every parameter is decoded before the handler runs, so a bad escape in a later one stops the
    // request before any work is done.
    auto decoded = pathUnescape(raw);
    if (!decoded) {
      writeTextError(res, 400, "400 Bad Request");
      return;
    }
    req.params.emplace_back(name, std::move(*decoded));
  }
  (*m.handler)(req, res);
}

}  // namespace ovk::server
