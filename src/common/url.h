#pragma once
// Percent-encoding of URL parts, with the escaping rules of the web's usual path and query forms.
#include <optional>
#include <string>
#include <string_view>

namespace ovk {

// Escapes text so it can stand as one path segment ("/" becomes %2F, space %20).
std::string pathEscape(std::string_view s);
// Escapes text for a query value (space becomes "+").
std::string queryEscape(std::string_view s);
// Decodes %XX escapes (and "+" as space when `plusAsSpace`); nullopt on a malformed escape.
std::optional<std::string> unescape(std::string_view s, bool plusAsSpace);
inline std::optional<std::string> pathUnescape(std::string_view s) { return unescape(s, false); }
inline std::optional<std::string> queryUnescape(std::string_view s) { return unescape(s, true); }
// A base URL without the "/" characters that end it.
std::string trimTrailingSlashes(std::string url);

}  // namespace ovk
