/*
 * Checks how JSON config values are turned into display text, from plain numbers to nested lists
 * and maps.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/value_text.h"

namespace ovk::cli {
namespace {

// Exponents start below 0.0001 and from 1000000 upwards; strings lose their quotes, and map keys
// come out sorted.
TEST(ValueText, ConfigValueForms) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {"1000000", "1e+06"},  {"0.0001", "0.0001"}, {"0.00001", "1e-05"},  {"123456", "123456"},
      {"1234567", "1.234567e+06"},                 {"0.5", "0.5"},        {"3", "3"},
      {"\"adam\"", "adam"},  {"true", "true"},     {"null", "<nil>"},     {"[1,\"a\",[2]]", "[1 a [2]]"},
      {R"({"b":2,"a":{"c":null}})", "map[a:map[c:<nil>] b:2]"},           {"1e100", "1e+100"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatValue(nlohmann::json::parse(c.json)), c.want) << c.json;
}

}  // namespace
}  // namespace ovk::cli
