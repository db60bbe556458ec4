#include "cli/dispatch.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/platform.h"
#include "common/build_commit.h"
#include "common/folders.h"
#include "common/version.h"

namespace ovk::cli {

namespace {

void printUsage() { std::cout << usageText() << "\n" << std::flush; }

// Hands the whole command line to the external orvik program by replacing this process.
int delegateToORVIK(const std::vector<std::string>& args) {
  std::string path = platform::findExecutable("orvik");
  if (path.empty()) {
    std::fputs("Cloud commands require the orvik Python package.\nInstall it with: pip install orvik\n", stderr);
    return 1;
  }
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(stdout);
  Error err = platform::replaceProcess(path, argv);
  std::fprintf(stderr, "Error: %s\n", err.message().c_str());
  return 1;
}

// Runs the command named first in `args`.
int run(const std::vector<std::string>& args) {
  if (args.empty()) {
    printUsage();
    return 1;
  }
  const std::string& word = args[0];
  if (word == "-h" || word == "--help" || word == "help") {
    printUsage();
    return 0;
  }
  if (word == "-v" || word == "--version" || word == "version") {
    std::cout << "ovk v" << kVersion << " (" << kBuildCommit << ")\n" << std::flush;
    return 0;
  }
  if (const Command* c = findCommand(word))
    return c->run == kOrvikProgram ? delegateToORVIK(args) : c->run(Args(args.begin() + 1, args.end()));
  // Options without a command word are the web viewer's.
  if (!word.empty() && word[0] == '-') return serveCmd(args);
  std::fprintf(stderr, "Unknown command: %s\n", word.c_str());
  if (auto near = nearestCommand(word); !near.empty()) std::fprintf(stderr, "did you mean %s?\n", near.c_str());
  std::fputs("\n", stderr);
  printUsage();
  return 1;
}

// What a command printed must have reached standard output: when it could not be written
// (a full disk, a closed pipe), the command fails with a message whatever it returned.
int finish(int status) {
  std::cout.flush();
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int err = errno;
  if (flushed && std::cout.good() && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "Error: %s\n", osError("write", "standard output", err ? err : EIO).message().c_str());
  return 1;
}

}  // namespace

int dispatch(const std::vector<std::string>& args) { return finish(run(args)); }

}  // namespace ovk::cli
