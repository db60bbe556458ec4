#pragma once
// Query parameters that hold a whole number, each read by its own rule.
//
// Rules:
//  - A value is a decimal whole number within 64 bits with an optional "-" (also "+" where
//    the parameter has `plusSign`).
//  - A value that is no such number is refused when the parameter has `refuseBad`;
//    otherwise it reads as `fallback` (none: as if the parameter were absent).
//  - A number below `lo` is refused; one above `hi` is refused too, or read as `hi` when
//    the parameter has `clampHigh`.
//  - A refusal is an Invalid error (a 400 answer, endpoint_errors.h) whose message is the
//    parameter's `refusal`, or "invalid NAME: expected a whole number from LO to HI".
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "server/request.h"

namespace ovk::server {

struct IntegerParam {
  std::string_view name;
  int64_t lo = std::numeric_limits<int64_t>::min();
  int64_t hi = std::numeric_limits<int64_t>::max();
  bool refuseBad = false;
  std::optional<int64_t> fallback = std::nullopt;
  bool clampHigh = false;
  bool plusSign = false;
  std::string_view refusal = {};
};

// The parameter's value; none when it is absent (or bad, without refusal or fallback).
Result<std::optional<int64_t>> queryInteger(const QueryValues& query, const IntegerParam& param);

}  // namespace ovk::server
