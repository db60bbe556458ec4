#pragma once
// Reading records from parsed JSON: keys matched without regard to letter case (an exact
// match wins), unknown keys ignored, missing keys and null leave the field as it is, and a
// value of the wrong JSON type is an error that invalidates the whole document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/time.h"

namespace ovk {

using Json = nlohmann::json;
// A map from text to any JSON value; iterates in ascending byte order of its keys.
using JsonMap = std::map<std::string, Json>;

// The deepest nesting of arrays and objects a JSON document may have; deeper documents are
// invalid, so no value held by the program is ever nested deeper.
inline constexpr int kMaxJsonDepth = 512;

// Parses a complete JSON text. Each byte that is not part of valid UTF-8 is read as U+FFFD.
// Syntax errors and nesting deeper than kMaxJsonDepth become Invalid errors.
Result<Json> parseJson(std::string_view text);

// Finds a member of an object by key: exact match first, then ASCII case-insensitive.
const Json* findMember(const Json& object, std::string_view key);

// Readers of one member. Each returns an error when the member has the wrong JSON type;
// when the member is missing or null the target is left unchanged.
class JsonFields {
 public:
  explicit JsonFields(const Json& object) : obj_(object) {}
  Status get(std::string_view key, std::string& out) const;
  Status get(std::string_view key, std::optional<std::string>& out) const;
  Status get(std::string_view key, int64_t& out) const;
  Status get(std::string_view key, std::optional<int64_t>& out) const;
  Status get(std::string_view key, double& out) const;
  Status get(std::string_view key, std::optional<double>& out) const;
  Status get(std::string_view key, bool& out) const;
  Status get(std::string_view key, std::vector<std::string>& out) const;
  Status get(std::string_view key, std::vector<Json>& out) const;
  Status get(std::string_view key, JsonMap& out) const;
  Status get(std::string_view key, Time& out) const;  // RFC 3339 text
  Status get(std::string_view key, std::optional<Time>& out) const;
  // The raw member, or nullptr when missing or null.
  const Json* member(std::string_view key) const;

 private:
  const Json& obj_;
};

// The error for a value of the wrong JSON type: "<where> holds <what it is> instead of <want>",
// as in `field "step" holds a text instead of a whole number`. Kind Invalid.
Error wrongJsonType(const Json& found, std::string_view where, std::string_view want);
// Type checks on a single value; the error names the JSON type found and the one expected.
Status expectObject(const Json& v, std::string_view what);

}  // namespace ovk
