// ovk-demo: writes a demonstration log directory, or keeps a running run growing.
//
//   ovk-demo --out DIR [--size small|bench|bench-runs|bench-big|bench-many] [--now UNIX] [--seed N]
//   ovk-demo --live RUNDIR [--interval-ms MS] [--ticks N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "demo_logdir.h"

namespace {

// Takes the stream so that requested help goes to stdout and help after a mistake goes to stderr.
void usage(std::FILE* to) {
  std::fputs(
      "Usage:\n"
      "  ovk-demo --out DIR [--size small|bench|bench-runs|bench-big|bench-many] [--now UNIX] [--seed N]\n"
      "  ovk-demo --live RUNDIR [--interval-ms MS] [--ticks N]\n"
      "\n"
      "  --out DIR         log directory to write (created when missing)\n"
      "  --size S          small (default): a few projects and runs in every status;\n"
      "                    bench: 200 runs x 10 metrics x 5,000 samples plus one run with\n"
      "                    1,000,000 samples (bench-runs / bench-big: either part alone);\n"
      "                    bench-many: 10,000 short runs in one project\n"
      "  --now UNIX        treat this Unix time as now (reproducible output)\n"
      "  --seed N          seed for identifiers and curves\n"
      "  --live RUNDIR     append one sample per metric to RUNDIR/run.db every interval\n"
      "  --interval-ms MS  live interval (default 1000)\n"
      "  --ticks N         stop after N samples per metric (default: until interrupted)\n",
      to);
}

// Accepts a decimal number only if it fills the whole text: "12" passes, "12x" does not. Empty
// text is refused up front because strtoll would read it as 0 with nothing left over. The copy
// supplies the terminating zero that a string_view does not guarantee.
bool parseInt(std::string_view s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::string copy(s);
  out = std::strtoll(copy.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// Parses the options, then runs one of two modes; a non-empty --live wins over --out. The exit
// code is 0 on success or help, 1 when the work fails and 2 for wrong usage.
int main(int argc, char** argv) {
  ovk::demo::DemoOptions opts;
  std::string live;
  long long interval = 1000, ticks = 0;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    }
    std::string_view name = a, value;
    bool joined = false;
    // Supports both "--seed=5" and "--seed 5". Only the first equals sign splits, so a value may
    // contain more of them.
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      joined = true;
    }
    // Captures i by reference, so taking a separate value also moves the loop past it. At the end
    // of the arguments it returns false, and the option is rejected.
    auto takeValue = [&]() -> bool {
      if (joined) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    long long n = 0;
    bool ok = takeValue();
    // Each numeric branch also checks its range, so a bad number falls through to the error below:
    // the interval must be above 0, while 0 ticks is allowed and means no limit.
    if (ok && name == "--out") opts.out = value;
    else if (ok && name == "--size") opts.size = value;
    else if (ok && name == "--live") live = value;
    else if (ok && name == "--now" && parseInt(value, n)) opts.now = n;
    else if (ok && name == "--seed" && parseInt(value, n)) opts.seed = uint64_t(n);
    else if (ok && name == "--interval-ms" && parseInt(value, n) && n > 0) interval = n;
    else if (ok && name == "--ticks" && parseInt(value, n) && n >= 0) ticks = n;
    else {
      std::fprintf(stderr, "ovk-demo: bad argument '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  if (!live.empty()) {
    auto s = ovk::demo::runLive(live, interval, ticks);
    if (!s) {
      std::fprintf(stderr, "ovk-demo: %s\n", s.error().message().c_str());
      return 1;
    }
    return 0;
  }
  if (opts.out.empty()) {
    usage(stderr);
    return 2;
  }
  auto s = ovk::demo::writeDemoLogDir(opts);
  if (!s) {
    std::fprintf(stderr, "ovk-demo: %s\n", s.error().message().c_str());
    return 1;
  }
  return 0;
}
