/*
 * Guards requests with one shared token. The layer pulls a candidate out of each place a client
 * may put it, and the extracting helpers return views into the header, or "" when nothing usable
 * is there. sameToken then decides, so a missing credential and a wrong one take the same path to
 * the 401. This relies on the configured token being non-empty, since "" would match a request
 * that carries none.
 */
#include "server/access_token.h"

#include <random>

#include "server/response.h"
#include "server/text.h"

namespace ovk::server {

namespace {

bool tokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '~' || c == '-';
}

// The value of the cookie `name` in a Cookie header ("a=1; ovk_token=x"), or "".
std::string_view cookieValue(std::string_view header, std::string_view name) {
  // Each pass cuts off one pair: "a=1; ovk_token=x" gives "a=1", then "ovk_token=x", whose first
  // "=" is at 9, so "x" is returned. The first pair with the name wins, and a value may itself
  // hold "=".
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view pair = trimBlanks(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return {};
}

std::string_view bearerToken(std::string_view header) {
  constexpr std::string_view scheme = "Bearer ";
  // The scheme includes its space and matches in any case; a header with nothing after it counts
  // as no token.
  if (header.size() <= scheme.size() || !equalFold(header.substr(0, scheme.size()), scheme)) return {};
  return trimBlanks(header.substr(scheme.size()));
}

}  // namespace

bool validToken(std::string_view token) {
  if (token.size() < 16 || token.size() > 256) return false;
  for (char c : token)
    if (!tokenChar(c)) return false;
  return true;
}

std::string newToken() {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device source;
  std::string token;
  // Four words of 32 bits give eight hex digits each, low four bits first: 32 characters, within
  // what validToken accepts.
  for (int i = 0; i < 4; ++i)
    for (unsigned word = source(), n = 0; n < 8; ++n, word >>= 4) token += hex[word & 15];
  return token;
}

bool sameToken(std::string_view given, std::string_view token) {
  // A length mismatch sets diff at once, so a longer string that begins with the token still
  // fails. The loop runs over all of `token` without leaving early, taking 0 for characters
  // `given` lacks.
  unsigned diff = given.size() != token.size();
  for (size_t i = 0; i < token.size(); ++i) diff |= unsigned(i < given.size() ? given[i] : 0) ^ unsigned(token[i]);
  return diff == 0;
}

Middleware tokenLayer(std::string token) {
  return [token = std::move(token)](Request& req, Response& res, const Handler& next) {
    if (req.path == "/health") return next(req, res);
    if (sameToken(bearerToken(req.header("Authorization")), token) ||
        sameToken(cookieValue(req.header("Cookie"), kTokenCookie), token))
      return next(req, res);
    // Tried last, so the cookie is set only when neither header already carried the token.
    if (sameToken(req.query.get("token"), token)) {
      setHeader(res, "Set-Cookie", std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
      return next(req, res);
    }
    writeError(res, 401, kTokenRequired);
  };
}

}  // namespace ovk::server
