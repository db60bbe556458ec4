#include "client/api.h"

#include <fmt/format.h>

#include "common/run_status.h"

namespace ovk::client {

namespace {

// Seconds from `a` to `b`, without overflow for the zero time.
double secondsBetween(const Time& a, const Time& b) {
  return double(b.unixSeconds() - a.unixSeconds()) + double(b.nanos() - a.nanos()) / 1e9;
}

}  // namespace

bool Run::IsInactive() const { return IsInactiveAt(Time::now()); }

bool Run::IsInactiveAt(const Time& now) const {
  constexpr double kQuiet = 300;  // seconds without news before a running run looks stopped
  if (Status != kRunRunning) return false;
  if (secondsBetween(StartedAt, now) < kQuiet) return false;
  return !LastMetricTime || secondsBetween(*LastMetricTime, now) > kQuiet;
}

std::string APIError::message() const { return fmt::format("API error: {} (status {})", Body, StatusCode); }

// The innermost error of the chain is the body itself, with the kind and status.
Error APIError::toError() const { return Error::wrapFmt(message(), Error(Body, ErrorKind::Api, StatusCode)); }

std::string APIError::ServerMessage() const {
  auto v = parseJson(Body);
  if (!v || !v->is_object()) return {};
  auto it = v->find("error");
  return it != v->end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<APIError> asAPIError(const Error& err) {
  // Wrapping copies the kind and status outwards, so the innermost Api error is the body.
  const Error* inner = nullptr;
  for (const Error* e = &err; e; e = e->cause())
    if (e->kind() == ErrorKind::Api) inner = e;
  if (!inner) return std::nullopt;
  return APIError{inner->status(), inner->message()};
}

bool IsNotFound(const Error& err) {
  auto api = asAPIError(err);
  return api && api->StatusCode == 404;
}

}  // namespace ovk::client
