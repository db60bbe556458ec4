/*
 * Checks how the command table drives three things: the usage text, the lookup of a typed word,
 * and the suggestion for a word that misses. Lookup takes exact words, aliases included, while the
 * suggestion searches for a close spelling among the listed commands. The hint then turns a word
 * and its arguments into a line the user can retype. Nothing is run here; handlers are only
 * compared.
 */
#include <gtest/gtest.h>

#include "cli/commands.h"

namespace ovk::cli {
namespace {

TEST(Commands, UsageListsTheTableInOrder) {
  std::string usage = usageText();
  size_t from = usage.find("Commands:\n");
  ASSERT_NE(from, std::string::npos);
  // The second find gives the first of the two newlines that end the block, so adding 2 keeps both
  // in the compared text.
  EXPECT_EQ(usage.substr(from, usage.find("\n\n", from) + 2 - from),
            "Commands:\n"
            "  tui         Interactive terminal UI with charts\n"
            "  ls          List projects and runs\n"
            "  show        Show metrics for a run\n"
            "  diff        Show what differs between runs: config keys and metrics\n"
            "  export      Export a run's samples or a project's runs as CSV or JSON Lines\n"
            "  report      Write runs' charts, configs and differences into one HTML file\n"
            "  importance  Show which config keys matter for a metric across a project's runs\n"
            "  serve       Start the web viewer\n"
            "  cloud       Manage cloud authentication\n"
            "  runs        Manage cloud runs\n"
            "  jobs        Manage cloud jobs\n"
            "  workers     Manage cloud workers\n"
            "\n");
  EXPECT_TRUE(usage.starts_with("ovk - ML experiment tracking\n\nUsage:\n  ovk <command> [options]\n\nCommands:\n"));
  EXPECT_TRUE(usage.ends_with("\n  --help      Show this help message"));
}

// An empty name stands for a word without a row. "LS" shows that case matters, and "__complete" is
// found although the usage text does not list it.
TEST(Commands, WordsFindTheirRow) {
  struct Case {
    std::string word, name;
  } cases[] = {{"ls", "ls"},         {"list", "ls"},       {"serve", "serve"},           {"server", "serve"},
               {"run", "runs"},      {"worker", "workers"}, {"__complete", "__complete"}, {"LS", ""},
               {"help", ""},         {"", ""}};
  for (const auto& c : cases) {
    const Command* found = findCommand(c.word);
    EXPECT_EQ(found ? std::string(found->name) : "", c.name) << c.word;
  }
  EXPECT_EQ(findCommand("ls")->run, listCmd);
  EXPECT_EQ(findCommand("jobs")->run, kOrvikProgram);
}

// "lisst" yields the alias "list", so aliases are candidates too. "__complet" is one letter short
// of a real row but gets no suggestion.
TEST(Commands, MistypedWordsOfferListedCommandsOnly) {
  struct Case {
    std::string word, nearest;
  } cases[] = {{"LS", "ls"}, {"lst", "ls"},       {"lisst", "list"}, {"shw", "show"},
               {"rns", "runs"}, {"servr", "serve"}, {"__complet", ""}, {"xyzzy", ""}};
  for (const auto& c : cases) EXPECT_EQ(nearestCommand(c.word), c.nearest) << c.word;

  // The arguments are repeated after the word; with none, no blank is left before the question
  // mark.
  EXPECT_EQ(commandHint("ls", {"--logdir", "x"}), "did you mean: ovk ls --logdir x?");
  EXPECT_EQ(commandHint("list", {}), "did you mean: ovk list?");
  EXPECT_EQ(commandHint("server", {"--open"}), "");
  EXPECT_EQ(commandHint("__complete", {}), "");
}

}  // namespace
}  // namespace ovk::cli
