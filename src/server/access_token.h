#pragma once
// The access token of a server that others can reach (`ovk serve --token`, ORVIK_TOKEN, or
// one made at start when bound off loopback). With a token, every request but /health must
// carry it in one of three places:
//   1. `Authorization: Bearer TOKEN`: API clients, `ovk tui --url URL --api-key TOKEN`;
//   2. the cookie kTokenCookie: the dashboard, after its first page;
//   3. `token=TOKEN` in the query: the address `ovk serve` prints. The answer to such a
//      request sets the cookie (HttpOnly, SameSite=Strict, Path=/), so the page can drop the
//      token from its address and every later request of the browser carries it.
// Anything else is answered 401 with kTokenRequired as a JSON error. Tokens are compared in
// time that does not depend on where they differ. The token is never logged here.
#include <string>
#include <string_view>

#include "server/middleware.h"

namespace ovk::server {

inline constexpr std::string_view kTokenCookie = "ovk_token";
inline constexpr std::string_view kTokenRequired =
    "a token is required: open the address ovk serve printed, or send Authorization: Bearer TOKEN";

// A usable token: 16 to 256 of the characters A-Z a-z 0-9 . _ ~ - (none of them needs
// escaping in an address, a header or a cookie).
bool validToken(std::string_view token);
// A new token: 32 lower-case hex digits from the system's random source.
std::string newToken();
// Whether `given` equals `token`; the time taken depends on the length of `token` only.
bool sameToken(std::string_view given, std::string_view token);
// The layer above for a non-empty `token`.
Middleware tokenLayer(std::string token);

}  // namespace ovk::server
