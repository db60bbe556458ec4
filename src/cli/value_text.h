#pragma once
// Plain text forms of values in the console reports.
#include <string>

#include <nlohmann/json.hpp>

namespace ovk::cli {

// Shortest decimal form that reads back as the same double; exponent form ("1e+06",
// "1e-05") when the decimal exponent is below -4 or 6 or more.
std::string formatFloat(double v);
// A configuration value: text unquoted, numbers as formatFloat, true/false, <nil>,
// [a b c] for lists and map[k:v ...] with keys ascending for objects.
std::string formatValue(const nlohmann::json& v);

}  // namespace ovk::cli
