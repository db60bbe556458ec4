/*
 * Checks home-folder expansion, the default log folder and the PATH search on POSIX systems, by
 * changing the environment of the test process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "cli/paths.h"
#include "cli/platform.h"

namespace ovk::cli {
namespace {

TEST(Paths, TildeExpansionAndDefaults) {
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(expandPath("~/logs"), "/home/u/logs");
  // Without a slash the tilde still means the home folder; "logs" is not taken as a user name.
  EXPECT_EQ(expandPath("~logs"), "/home/u/logs");
  EXPECT_EQ(expandPath("./a~b"), "./a~b");
  EXPECT_EQ(expandPath("/abs"), "/abs");
  EXPECT_EQ(defaultLogDir(), "/home/u/.orvik/logs");
  EXPECT_EQ(resolveLogDir(""), "/home/u/.orvik/logs");
  EXPECT_EQ(resolveLogDir("~/x"), "/home/u/x");
}

TEST(Paths, ExecutableSearchIgnoresRelativePathEntries) {
  // mkdtemp writes the final name into this array, so it must be writable.
  char tmpl[] = "/tmp/ovk-path-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string exe = dir + "/orvik";
  FILE* f = fopen(exe.c_str(), "w");
  fputs("#!/bin/sh\n", f);
  fclose(f);
  chmod(exe.c_str(), 0755);
  std::string old = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ("relative:" + dir).c_str(), 1);
  EXPECT_EQ(platform::findExecutable("orvik"), exe);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The file now lies in the current folder, yet "relative", "." and the empty last entry must not
  // find it.
  setenv("PATH", "relative:.:", 1);
  EXPECT_EQ(platform::findExecutable("orvik"), "");
  setenv("PATH", old.c_str(), 1);
  unlink(exe.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace ovk::cli
