#include "client/api.h"

#include <fmt/format.h>

#include "common/run_status.h"

namespace ovk::client {

namespace {

// Seconds from `a` to `b`, without overflow for the zero time.
double secondsBetween(const Time& a, const Time& b) {
  return double(b.unixSeconds() - a.unixSeconds()) + double(b.nanos() - a.nanos()) / 1e9;
}

constexpr std::string_view kApiPrefix = "API error: ";

}  // namespace

bool Run::IsInactive() const { return IsInactiveAt(Time::now()); }

bool Run::IsInactiveAt(const Time& now) const {
  constexpr double kQuiet = 300;  // seconds without news before a running run looks stopped
  if (Status != kRunRunning) return false;
  if (secondsBetween(StartedAt, now) < kQuiet) return false;
  return !LastMetricTime || secondsBetween(*LastMetricTime, now) > kQuiet;
}

std::string APIError::message() const { return fmt::format("API error: {} (status {})", Body, StatusCode); }

Error APIError::toError() const { return Error(message(), ErrorKind::Api, StatusCode); }

std::optional<APIError> asAPIError(const Error& err) {
  // Wrapping copies the kind and status outwards, so the innermost Api error is the original.
  const Error* inner = nullptr;
  for (const Error* e = &err; e; e = e->cause())
    if (e->kind() == ErrorKind::Api) inner = e;
  if (!inner) return std::nullopt;
  APIError out{inner->status(), inner->message()};
  std::string_view msg = inner->message();
  std::string suffix = fmt::format(" (status {})", inner->status());
  if (msg.starts_with(kApiPrefix) && msg.ends_with(suffix) && msg.size() >= kApiPrefix.size() + suffix.size())
    out.Body = std::string(msg.substr(kApiPrefix.size(), msg.size() - kApiPrefix.size() - suffix.size()));
  return out;
}

bool IsNotFound(const Error& err) {
  auto api = asAPIError(err);
  return api && api->StatusCode == 404;
}

}  // namespace ovk::client
