#pragma once
// What the store knows of run databases on disk without opening a connection: a commit's
// signature, and how the platform wants database files kept and read.
#include <array>
#include <cstdint>

namespace ovk::store::detail {

// The state of a run database on disk, read without a connection: the file's identity, the
// writer's last commit as the database header records it (rollback-journal writers: the
// change counter and page count), and the WAL file's size, time and header (WAL writers:
// each commit grows the file until a checkpoint restarts it with new salts). Two equal
// signatures taken at different times mean no commit happened in between, but for two
// commits within one file-time tick right after a restart of the WAL, which the next
// commit reveals. A signature torn by a concurrent commit only ever reads as a change.
// Read by readDbSignature (run_db.h).
struct DbSignature {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0;
  std::array<unsigned char, 100> header{};  // the database header
  bool walMode = false;                     // the header says the database is in WAL mode
  bool hasWal = false, hasShm = false;      // "-wal" and "-shm" files exist beside it
  int64_t walSize = 0, walMtimeNs = 0;
  std::array<unsigned char, 32> walHeader{};
  bool operator==(const DbSignature&) const = default;
  bool sameFile(const DbSignature& o) const { return dev == o.dev && ino == o.ino; }
};

// True where a file kept open cannot be removed, renamed or replaced by others (Windows):
// there the store keeps no database connection open between queries, so that the SDK can
// replace a run.db and users can delete runs while a viewer runs.
extern const bool kOpenFilesPinThem;
// How much of a run.db a connection reads through a memory map instead of a system call per
// page; 0 for none. On Windows each read is a costly call (under Wine several times the
// whole query), and connections live for one query only, so a map never outlives it.
extern const int64_t kMappedReadBytes;

}  // namespace ovk::store::detail
