#pragma once
// The options of the commands that read the log directory once (ls, show, diff, export,
// report): where it is, and whether the persistent metrics index cache is used.
#include <memory>
#include <string>

#include "cli/options.h"
#include "common/error.h"
#include "store/storage.h"

namespace ovk::cli {

struct StoreOptions {
  std::string logdir;    // --logdir; empty for the default log directory
  bool noCache = false;  // --no-cache

  // Registers --logdir and --no-cache; the options must outlive fs.parse().
  void add(OptionSet& fs);
  // The log directory these options name, "~" expanded.
  std::string resolvedLogDir() const;
  // The store on that log directory, with the index cache unless --no-cache. Errors as
  // Storage::New gives them.
  Result<std::unique_ptr<store::Storage>> open() const;
};

}  // namespace ovk::cli
