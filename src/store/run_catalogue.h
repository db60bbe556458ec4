#pragma once
// The run folders of a log directory: its projects, the runs in each as meta.json and
// config.json describe them, and where a run identifier lives. It reads files only and never
// opens a database; the metrics of a run are the metrics store's (metrics_store.h), given
// the run's folder.
//
// Rules:
// - A project is a folder of the log directory whose name does not begin with "."; a run is
//   a folder of a project holding a valid meta.json.
// - A failure that says nothing about a file (the process ran out of descriptors or memory,
//   ErrorKind::Exhausted) fails the operation instead of hiding a run or a project.
// - Identifiers are found through the folders seen by the last full scan (first folder in
//   scan order wins), confirmed by reading that folder's meta.json; a miss or a stale entry
//   scans again, so the first lookup of N runs costs one scan, not N.
//
// Threading: every operation may be called from many threads at once.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "store/files.h"
#include "store/run_meta.h"
#include "store/run_records.h"

namespace ovk::store::detail {

class RunCatalogue {
 public:
  RunCatalogue(std::string logdir, std::chrono::milliseconds recheck);

  const std::string& logdir() const { return logdir_; }
  // The project folders' names, in folder order. Errors: the log directory's.
  Result<std::vector<std::string>> projects() const;
  // The runs of a project, from meta.json alone (folder set), in folder order. Errors: the
  // project folder's (NotFound when it is missing).
  Result<std::vector<RunMeta>> runsOf(std::string_view project) const;
  // The number of run folders of a project (a folder whose name begins with "." is none,
  // and one still missing its meta.json is one) and the newest meta.json time among them;
  // nothing for a project folder without any subfolder.
  Result<std::optional<Project>> summaryOf(const std::string& project) const;
  // The folder of the first run whose meta.json id text equals `id` byte for byte; nothing
  // when none.
  Result<std::optional<std::string>> folderOf(std::string_view id);
  // The run folders of a project as FindRuns keeps them (run_records.h), read again only
  // when not checked within the recheck time and changed; a missing project gives none.
  // Stops with the deadline's error once it passes.
  Result<std::vector<RunRecords::Kept>> recordsOf(const Deadline& deadline, const std::string& project,
                                                  RunRecords::Clock::time_point now);
  RunRecords& records() { return records_; }

 private:
  std::string projectDir(std::string_view project) const { return joinPath(logdir_, project); }

  const std::string logdir_;
  std::mutex locationsMu_;
  std::unordered_map<std::string, std::string> folderOfId_;  // from the last full scan
  RunRecords records_;
};

}  // namespace ovk::store::detail
