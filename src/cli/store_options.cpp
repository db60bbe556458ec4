/*
 * Turns the two command-line options into an opened store: add binds them to the fields, and open
 * reads those fields, so it has to be called after the options are parsed.
 */
#include "cli/store_options.h"

#include "cli/paths.h"
#include "cli/progress_line.h"

namespace ovk::cli {

void StoreOptions::add(OptionSet& fs) {
  fs.text("logdir", &logdir, "", "Directory containing logs");
  fs.flag("no-cache", &noCache, false, "Read every run database afresh; no metrics index cache");
}

std::string StoreOptions::resolvedLogDir() const { return resolveLogDir(logdir); }

Result<std::unique_ptr<store::Storage>> StoreOptions::open() const {
  return store::Storage::New(resolvedLogDir(),
                             {.IndexCacheDir = indexCacheDir(noCache), .OnIndexProgress = progressOnStandardError()});
}

}  // namespace ovk::cli
