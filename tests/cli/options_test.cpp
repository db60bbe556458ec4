/*
 * Checks the option parser through one set that holds an option of each kind. Options registers
 * the addresses of the fields in Targets, and parsing writes defaults and values through them. The
 * parse result itself carries only the positional arguments, or an error with message and usage.
 * The tests then contrast parse, which stops at the first positional, with parseAll, which goes
 * on, and split, which sorts arguments without judging them.
 */
#include <gtest/gtest.h>

#include "cli/options.h"

namespace ovk::cli {
namespace {

// Holds the parsed values together with the parse result, so that a test can look at both after
// the option set is gone.
struct Targets {
  std::string host, logdir;
  int64_t port = 0;
  bool open = false;
  std::vector<std::string> tags;
  Parsed<Args> rest;
};

// An option set with one option of each kind.
struct Options {
  Targets p;
  OptionSet fs{"serve"};
  // The option set points into p, so a copy would still write to the fields of the object it was
  // copied from.
  Options(const Options&) = delete;
  Options() {
    fs.text("host", &p.host, "127.0.0.1", "Host to bind to");
    fs.integer("port", &p.port, 6767, "Port to listen on");
    fs.flag("open", &p.open, false, "Open the browser");
    fs.text("logdir", &p.logdir, "", "Directory containing logs");
    fs.texts("tag", &p.tags, "Only runs with this tag (repeatable)");
  }
};

// The copy is taken after parsing and owns its values, so it stays valid once the local Options is
// destroyed.
Targets parse(const Args& args) {
  Options o;
  o.p.rest = o.fs.parse(args);
  return o.p;
}

TEST(OptionSet, AcceptedForms) {
  auto p = parse({"-port", "9000", "--host=0.0.0.0", "--open", "--logdir", "~/x", "pos", "--port", "1"});
  ASSERT_TRUE(p.rest);
  EXPECT_EQ(p.port, 9000);
  EXPECT_EQ(p.host, "0.0.0.0");
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.logdir, "~/x");
  // Parsing ends at "pos": the later "--port 1" is handed back as it stands, which is why port is
  // still 9000 above.
  EXPECT_EQ(*p.rest, (Args{"pos", "--port", "1"}));

  // The "--" ends the options and is dropped itself. "-port" after it is plain text, so port keeps
  // its default.
  auto q = parse({"--open=false", "--", "-port"});
  EXPECT_FALSE(q.open);
  EXPECT_EQ(q.port, 6767);
  EXPECT_EQ(*q.rest, (Args{"-port"}));

  // A flag takes a value only in the joined form: the next argument stays positional.
  auto r = parse({"--open", "false"});
  EXPECT_TRUE(r.open);
  EXPECT_EQ(*r.rest, (Args{"false"}));

  // "-" alone is positional.
  EXPECT_EQ(*parse({"-", "--open"}).rest, (Args{"-", "--open"}));
}

// For single values the last occurrence wins, whatever its form: port goes from 1 to 0x10, which
// is 16. The repeatable option collects its values in order and keeps duplicates.
TEST(OptionSet, RepeatedOptions) {
  auto p = parse({"--port", "1", "--port=0x10", "--host", "a", "-host=b", "--open", "--open=0", "--tag", "x",
                  "--tag=y", "-tag", "x"});
  ASSERT_TRUE(p.rest);
  EXPECT_EQ(p.port, 16);
  EXPECT_EQ(p.host, "b");
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.tags, (Args{"x", "y", "x"}));
}

// The prefix picks the base after an optional sign: -0b101 is -(4+1) = -5, 0o17 is 8+7 = 15. The
// last two rows are the ends of the 64-bit range.
TEST(OptionSet, IntegerForms) {
  struct Case {
    std::string text;
    int64_t want;
  } cases[] = {{"42", 42},           {"+7", 7},    {"-0b101", -5}, {"0o17", 15}, {"0XfF", 255},
               {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
  for (const auto& c : cases) {
    auto p = parse({"--port", c.text});
    ASSERT_TRUE(p.rest) << c.text;
    EXPECT_EQ(p.port, c.want) << c.text;
  }
}

// Messages name the option with one dash however it was typed. 9223372036854775808 is one past
// INT64_MAX, so it is reported as out of range and not as a parse error.
TEST(OptionSet, StopsForHelpAndMalformedLines) {
  struct Case {
    Args args;
    bool help;
    std::string message;
  } cases[] = {
      {{"--nope"}, false, "flag provided but not defined: -nope"},
      {{"--open", "-x=1"}, false, "flag provided but not defined: -x"},
      {{"--port"}, false, "flag needs an argument: -port"},
      {{"--tag"}, false, "flag needs an argument: -tag"},
      {{"--port", "abc"}, false, "invalid value \"abc\" for flag -port: parse error"},
      {{"--port=0x"}, false, "invalid value \"0x\" for flag -port: parse error"},
      {{"--port=1.5"}, false, "invalid value \"1.5\" for flag -port: parse error"},
      {{"--port", "9223372036854775808"}, false, "invalid value \"9223372036854775808\" for flag -port: value out of range"},
      {{"--port=99999999999999999999"}, false, "invalid value \"99999999999999999999\" for flag -port: value out of range"},
      {{"--open=maybe"}, false, "invalid boolean value \"maybe\" for -open: parse error"},
      {{"--open", "--open=yes"}, false, "invalid boolean value \"yes\" for -open: parse error"},
      {{"---port=1"}, false, "bad flag syntax: ---port=1"},
      {{"-=x"}, false, "bad flag syntax: -=x"},
      {{"-h"}, true, ""},
      {{"-help"}, true, ""},
      {{"--help", "--nope"}, true, ""},
      {{"--port", "1", "--h"}, true, ""},
  };
  for (const auto& c : cases) {
    auto p = parse(c.args);
    ASSERT_FALSE(p.rest) << c.args[0];
    EXPECT_EQ(p.rest.error().help, c.help) << c.args[0];
    EXPECT_EQ(p.rest.error().message, c.message);
    // The usage must match that of a fresh set even when values were stored before the stop: in
    // "--port 1 --h" it still shows the default 6767.
    EXPECT_EQ(p.rest.error().usage, Options().fs.usage());
    // Help prints the usage alone; an error puts its message on a line before it.
    EXPECT_EQ(p.rest.error().text(), c.help ? p.rest.error().usage : c.message + "\n" + p.rest.error().usage);
  }
}

TEST(OptionSet, UsageListsOptionsWithDefaults) {
  // Options are listed by name and not in the order they were registered. Empty, false and list
  // defaults are left out.
  EXPECT_EQ(Options().fs.usage(),
            "Usage of serve:\n"
            "  -host string\n    \tHost to bind to (default \"127.0.0.1\")\n"
            "  -logdir string\n    \tDirectory containing logs\n"
            "  -open\n    \tOpen the browser\n"
            "  -port int\n    \tPort to listen on (default 6767)\n"
            "  -tag string\n    \tOnly runs with this tag (repeatable)\n");
}

TEST(OptionSet, ParseAllTakesOptionsBetweenPositionals) {
  Options o;
  auto positional = o.fs.parseAll({"a", "--port", "1", "b", "--tag=x", "c", "--tag", "y"});
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, (Args{"a", "b", "c"}));
  EXPECT_EQ(o.p.port, 1);
  EXPECT_EQ(o.p.tags, (Args{"x", "y"}));

  // An error behind a positional still fails the whole call, so "a" is not returned.
  auto bad = Options().fs.parseAll({"a", "--port"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "flag needs an argument: -port");
}

// Unknown options and missing values are no errors here: "--nope" and a final "--logdir" simply
// land among the options.
TEST(OptionSet, SplitTakesValuesOfTheOptionsThatHaveThem) {
  struct Case {
    Args args, options, positional;
  } cases[] = {
      {{"r1", "--logdir", "d", "r2"}, {"--logdir", "d"}, {"r1", "r2"}},
      {{"--port", "1", "--open", "r"}, {"--port", "1", "--open"}, {"r"}},
      {{"--tag", "x", "--logdir=d", "r"}, {"--tag", "x", "--logdir=d"}, {"r"}},
      // Only the two-dash form takes the next argument along; a flag never does.
      {{"-logdir", "d"}, {"-logdir"}, {"d"}},
      {{"--open", "false"}, {"--open"}, {"false"}},
      {{"--nope", "r", "--logdir"}, {"--nope", "--logdir"}, {"r"}},
  };
  Options o;
  for (const auto& c : cases) {
    auto split = o.fs.split(c.args);
    EXPECT_EQ(split.options, c.options) << c.args[0];
    EXPECT_EQ(split.positional, c.positional) << c.args[0];
  }
}

}  // namespace
}  // namespace ovk::cli
