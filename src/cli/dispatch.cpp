#include "cli/dispatch.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "common/build_commit.h"
#include "common/folders.h"
#include "common/version.h"

namespace ovk::cli {

std::string usageText() {
  return "ovk - ML experiment tracking\n"
         "\n"
         "Usage:\n"
         "  ovk <command> [options]\n"
         "\n"
         "Commands:\n"
         "  tui      Interactive terminal UI with charts\n"
         "  ls       List projects and runs\n"
         "  show     Show metrics for a run\n"
         "  diff     Show what differs between runs: config keys and metrics\n"
         "  export   Export a run's samples or a project's runs as CSV or JSON Lines\n"
         "  report   Write runs' charts, configs and differences into one HTML file\n"
         "  serve    Start the web viewer\n"
         "  cloud    Manage cloud authentication\n"
         "  runs     Manage cloud runs\n"
         "  jobs     Manage cloud jobs\n"
         "  workers  Manage cloud workers\n"
         "\n"
         "Examples:\n"
         "  ovk tui --logdir ./logs\n"
         "  ovk tui --url https://api.orvik.dev --api-key ovk_live_0123456789abcdef --logdir ./logs\n"
         "  ovk ls --logdir ./logs\n"
         "  ovk ls --logdir ./logs --project demo-project\n"
         "  ovk show <run-id> --logdir ./logs\n"
         "  ovk ls --project demo-project --filter 'config.lr < 1e-3 and min(val/loss) < 0.2' --sort min(val/loss)\n"
         "  ovk diff <run-id> <run-id> --logdir ./logs\n"
         "  ovk export <run-id> --metric val/loss --format csv --output loss.csv\n"
         "  ovk export --project demo-project --format csv\n"
         "  ovk report <run-id> <run-id> --output report.html --logdir ./logs\n"
         "  ovk serve --logdir ./logs\n"
         "  ovk cloud login\n"
         "  ovk cloud login --url https://orvik.example.com\n"
         "  ovk cloud status\n"
         "  ovk runs list --project team/app\n"
         "  ovk jobs create --project team/app --script train.py\n"
         "\n"
         "Options:\n"
         "  --logdir    Directory containing logs (default: ~/.orvik/logs)\n"
         "  --url       Remote API base URL (tui command; fallback: ORVIK_URL)\n"
         "  --api-key   Remote API key (tui command; fallback: ORVIK_API_KEY)\n"
         "  --help      Show this help message";
}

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
  const std::string& cmd = args[0];
  Args rest(args.begin() + 1, args.end());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    printUsage();
    return 0;
  }
  if (cmd == "-v" || cmd == "--version" || cmd == "version") {
    std::cout << "ovk v" << kVersion << " (" << kBuildCommit << ")\n" << std::flush;
    return 0;
  }
  if (cmd == "ls" || cmd == "list") return listCmd(rest);
  if (cmd == "show") return showCmd(rest);
  if (cmd == "export") return exportCmd(rest);
  if (cmd == "diff") return diffCmd(rest);
  if (cmd == "report") return reportCmd(rest);
  if (cmd == "tui") return tuiCmd(rest);
  if (cmd == "serve" || cmd == "server") return serveCmd(rest);
  if (cmd == "cloud") return cloudCmd(rest);
  if (cmd == "__complete") return completeCmd(rest);
  if (cmd == "run" || cmd == "runs" || cmd == "jobs" || cmd == "worker" || cmd == "workers")
    return delegateToORVIK(args);
  if (!cmd.empty() && cmd[0] == '-') return serveCmd(args);
  std::fprintf(stderr, "Unknown command: %s\n", cmd.c_str());
  if (auto near = nearestCommand(cmd); !near.empty()) std::fprintf(stderr, "did you mean %s?\n", near.c_str());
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
