/*
 * Reads one query parameter as a 64-bit whole number: wholeNumber parses the text strictly, then
 * queryInteger applies the fallback and the range, or answers with the error that refusal builds.
 */
#include "server/query_integer.h"

#include <charconv>

#include <fmt/format.h>

namespace ovk::server {

namespace {

std::optional<int64_t> wholeNumber(std::string_view text, bool plusSign) {
  if (plusSign && text.starts_with('+')) text.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: "12x" stops at the x and gives none, as do empty text and
  // overflow.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

Error refusal(const IntegerParam& p) {
  if (!p.refusal.empty()) return Error(std::string(p.refusal), ErrorKind::Invalid);
  return Error(fmt::format("invalid {}: expected a whole number from {} to {}", p.name, p.lo, p.hi),
               ErrorKind::Invalid);
}

}  // namespace

Result<std::optional<int64_t>> queryInteger(const QueryValues& query, const IntegerParam& p) {
  auto text = query.first(p.name);
  if (!text) return std::nullopt;
  std::optional<int64_t> v = wholeNumber(*text, p.plusSign);
  if (!v && p.refuseBad) return fail(refusal(p));
  if (!v) v = p.fallback;
  if (!v) return std::nullopt;
  // A fallback is checked here too. With `hi` 100 and `clampHigh`, 250 passes and becomes 100
  // below.
  if (*v < p.lo || (*v > p.hi && !p.clampHigh)) return fail(refusal(p));
  return std::min(*v, p.hi);
}

}  // namespace ovk::server
