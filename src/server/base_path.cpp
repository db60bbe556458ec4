/*
 * Checks a path prefix once and then strips it from each request, so that the handlers behind the
 * layer see paths as if served from the root. The layer compares prefixes byte for byte, which
 * works because parseBasePath admits only characters that need no escaping and leaves no trailing
 * slash.
 */
#include "server/base_path.h"

#include "server/response.h"

namespace ovk::server {

namespace {

bool segmentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '~' || c == '-';
}

bool validSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (!segmentChar(c)) return false;
  return true;
}

}  // namespace

Result<std::string> parseBasePath(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  if (text.empty()) return std::string();
  std::string_view rest = text;
  bool valid = rest.front() == '/';
  // Each pass starts on a "/", drops it and checks the segment after it: "/a/b" checks "a", then
  // "b". "//" fails, since the one slash left after trimming is followed by an empty segment.
  while (valid && !rest.empty()) {
    rest.remove_prefix(1);
    size_t slash = rest.find('/');
    valid = validSegment(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!valid)
    return fail("invalid base path \"" + std::string(text) +
                    "\": it starts with / and its segments hold only A-Z a-z 0-9 . _ ~ -",
                ErrorKind::Invalid);
  return std::string(text);
}

Middleware basePathLayer(std::string prefix) {
  return [prefix = std::move(prefix)](Request& req, Response& res, const Handler& next) {
    if (req.rawPath == prefix) {
      // The query is carried over, and 308 makes the client repeat the same method and body.
      setHeader(res, "Location", prefix + "/" + (req.rawQuery.empty() ? "" : "?" + req.rawQuery));
      res.status = 308;
      return;
    }
    // Equality was handled above, so a path with this prefix is longer and the index is in range.
    // The "/" test keeps "/ovkx" from passing as "/ovk".
    if (req.rawPath.starts_with(prefix) && req.rawPath[prefix.size()] == '/') {
      // The prefix holds no escapes, so the decoded path begins with it too.
      req.rawPath.erase(0, prefix.size());
      // Both forms of the path must lose the prefix together, or they would name different
      // resources.
      req.path.erase(0, prefix.size());
      return next(req, res);
    }
    if (req.rawPath == "/health") return next(req, res);
    writeNotFound(res);
  };
}

}  // namespace ovk::server
