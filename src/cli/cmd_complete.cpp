// `ovk __complete`: project names and run identifiers for the shell completions (completions/).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/paths.h"
#include "cli/platform.h"
#include "store/storage.h"

namespace ovk::cli {

namespace {

// A name a shell can take from a line of its own: no control characters.
bool printable(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return !name.empty();
}

void printNames(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (printable(n)) std::cout << n << '\n';
}

std::vector<std::string> projectSlugs(store::Storage& st) {
  std::vector<std::string> slugs;
  if (auto projects = st.ListProjects(Deadline()))
    for (const auto& p : *projects) slugs.push_back(p.Slug);
  return slugs;
}

// The run identifiers of one project, or of every project when `project` is empty.
std::vector<std::string> runIDs(store::Storage& st, const std::string& project) {
  std::vector<std::string> projects = project.empty() ? projectSlugs(st) : std::vector<std::string>{project};
  std::vector<std::string> ids;
  for (const auto& p : projects)
    if (auto some = st.ListRunIDs(Deadline(), p)) ids.insert(ids.end(), some->begin(), some->end());
  return ids;
}

}  // namespace

int completeCmd(const Args& args) {
  if (args.empty() || (args[0] != "projects" && args[0] != "runs")) {
    std::fputs("Usage: ovk __complete projects|runs [--logdir DIR] [--project NAME]\n", stderr);
    return 2;
  }
  OptionSet fs("__complete");
  std::string logdirOpt, project;
  fs.text("logdir", &logdirOpt, "", "Directory containing logs");
  fs.text("project", &project, "", "Only the runs of this project");
  if (auto parsed = fs.parse(Args(args.begin() + 1, args.end())); !parsed) return printOptionStop(parsed.error());
  std::string logdir = resolveLogDir(logdirOpt);
  // The store would create a missing log directory; completing must never write.
  if (!platform::isDirectory(logdir)) return 0;

  auto st = store::Storage::New(logdir);
  if (!st) return 1;
  printNames(args[0] == "projects" ? projectSlugs(**st) : runIDs(**st, project));
  return 0;
}

}  // namespace ovk::cli
