#include <gtest/gtest.h>

#include "common/json_reader.h"

namespace ovk {
namespace {

TEST(JsonFields, CaseInsensitiveKeysWithExactMatchFirst) {
  auto v = *parseJson(R"({"NAME":"upper","name":"exact","Count":3,"extra":1})");
  JsonFields f(v);
  std::string name;
  int64_t count = 0;
  ASSERT_TRUE(f.get("name", name));
  ASSERT_TRUE(f.get("count", count));
  EXPECT_EQ(name, "exact");
  EXPECT_EQ(count, 3);
}

TEST(JsonFields, WrongTypesAreErrorsAndNullOrMissingLeaveTheField) {
  auto v = *parseJson(R"({"s":5,"i":1.5,"n":null,"tags":["a",2],"t":"2024-01-02T03:04:05Z","bad":"yesterday"})");
  JsonFields f(v);
  std::string s = "keep";
  int64_t i = 0;
  std::vector<std::string> tags;
  Time t, bad;
  EXPECT_FALSE(f.get("s", s));
  EXPECT_FALSE(f.get("i", i));
  EXPECT_TRUE(f.get("n", s));
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(f.get("missing", s));
  EXPECT_FALSE(f.get("tags", tags));
  EXPECT_TRUE(f.get("t", t));
  EXPECT_EQ(t.rfc3339(), "2024-01-02T03:04:05Z");
  EXPECT_FALSE(f.get("bad", bad));
}

TEST(ParseJson, RejectsTruncatedText) {
  EXPECT_FALSE(parseJson(R"({"a": )"));
  EXPECT_TRUE(parseJson("[]"));
}

}  // namespace
}  // namespace ovk
