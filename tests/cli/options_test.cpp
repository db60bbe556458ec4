#include <gtest/gtest.h>

#include "cli/options.h"

namespace ovk::cli {
namespace {

struct Parsed {
  std::string host, logdir;
  int64_t port = 0;
  bool open = false;
  std::vector<std::string> rest;
  int status = -1;
  std::string err;
};

Parsed parse(std::vector<std::string> args) {
  Parsed p;
  OptionSet fs("serve");
  fs.text("host", &p.host, "127.0.0.1", "Host to bind to");
  fs.integer("port", &p.port, 6767, "Port to listen on");
  fs.flag("open", &p.open, false, "Open the browser");
  fs.text("logdir", &p.logdir, "", "Directory containing logs");
  p.rest = fs.parseNoExit(args, &p.status, &p.err);
  return p;
}

TEST(OptionSet, AcceptedForms) {
  auto p = parse({"-port", "9000", "--host=0.0.0.0", "--open", "--logdir", "~/x", "pos", "--port", "1"});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(p.port, 9000);
  EXPECT_EQ(p.host, "0.0.0.0");
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.logdir, "~/x");
  EXPECT_EQ(p.rest, (std::vector<std::string>{"pos", "--port", "1"}));

  auto q = parse({"--open=false", "--", "-port"});
  EXPECT_FALSE(q.open);
  EXPECT_EQ(q.port, 6767);
  EXPECT_EQ(q.rest, (std::vector<std::string>{"-port"}));

  // A flag takes a value only in the joined form: the next argument stays positional.
  auto r = parse({"--open", "false"});
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.rest, (std::vector<std::string>{"false"}));
}

TEST(OptionSet, ErrorsExitWithTwoAndHelpWithZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  } cases[] = {
      {{"--nope"}, 2, "flag provided but not defined: -nope"},
      {{"--port"}, 2, "flag needs an argument: -port"},
      {{"--port", "abc"}, 2, "invalid value \"abc\" for flag -port: parse error"},
      {{"--open=maybe"}, 2, "invalid boolean value \"maybe\" for -open: parse error"},
      {{"---port=1"}, 2, "bad flag syntax: ---port=1"},
      {{"-h"}, 0, "Usage of serve:"},
      {{"-help"}, 0, "Usage of serve:"},
      {{"--help"}, 0, "Usage of serve:"},
  };
  for (const auto& c : cases) {
    auto p = parse(c.args);
    EXPECT_EQ(p.status, c.status) << c.args[0];
    EXPECT_EQ(p.err.substr(0, p.err.find('\n')), c.firstLine);
  }
}

TEST(OptionSet, UsageListsOptionsWithDefaults) {
  auto p = parse({"-h"});
  EXPECT_EQ(p.err,
            "Usage of serve:\n"
            "  -host string\n    \tHost to bind to (default \"127.0.0.1\")\n"
            "  -logdir string\n    \tDirectory containing logs\n"
            "  -open\n    \tOpen the browser\n"
            "  -port int\n    \tPort to listen on (default 6767)\n");
}

}  // namespace
}  // namespace ovk::cli
