/*
 * Opens a run's SQLite database read-only, lends out its connections and runs queries that stop at
 * a deadline. openRunDb takes a signature of the files, which decides how every connection of that
 * RunDb is opened. Conn::acquire then borrows an idle connection or opens one, and Stmt::prepare
 * compiles a query on it, to be bound, stepped and read by column. A Stmt must be destroyed before
 * its Conn, since its destructor still uses the connection. The idle list is shared between
 * threads under the RunDb's mutex.
 */
#include "store/run_db.h"
#include "store/db_files.h"
#include "store/descriptor_relief.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

namespace ovk::store::detail {

namespace {

// Idle connections kept per run; extra ones are closed when returned.
constexpr size_t kMaxIdle = 2;
// Page cache of each connection, in KiB. Most answers come from the metrics index, so the
// connections mostly stream rows once.
constexpr int kCacheKiB = 512;
// How long a query waits for a writer's lock before giving up with "database is locked".
constexpr auto kBusyLimit = std::chrono::seconds(5);

// A "file:" URI naming `path`, with every byte that could end or change the path escaped.
std::string fileUri(const std::string& path, std::string_view query) {
  // A path "/a b?.db" with query "mode=ro" gives "file:/a%20b%3F.db?mode=ro"; left bare, the "?"
  // in the name would start the query early. Bytes are taken as unsigned, so each byte of a UTF-8
  // character becomes two hex digits.
  std::string out = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~')
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  out += '?';
  out += query;
  return out;
}

// The caller owns the returned handle; on failure it is closed here. With SQLITE_OPEN_NOMUTEX
// SQLite does not guard the connection, so only one thread may use it at a time.
Result<sqlite3*> openConnection(const RunDb& db) {
  sqlite3* h = nullptr;
  std::string name = fileUri(db.path, db.immutable ? "mode=ro&immutable=1" : "mode=ro");
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  int rc = sqlite3_open_v2(name.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK && h && (sqlite3_system_errno(h) == EMFILE || sqlite3_system_errno(h) == ENFILE) &&
      DescriptorRelief::relieve()) {
    // SQLite usually hands out a handle even when opening fails, so it is closed before the single
    // retry.
    sqlite3_close(h);
    h = nullptr;
    rc = sqlite3_open_v2(name.c_str(), &h, flags, nullptr);
  }
  if (rc != SQLITE_OK) {
    // Message and system error are taken before the close, which frees the handle they come from.
    // The handle is null when SQLite could not allocate one.
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    int err = h ? sqlite3_system_errno(h) : 0;
    sqlite3_close(h);
    bool exhausted = rc == SQLITE_NOMEM || err == EMFILE || err == ENFILE;
    return fail(Error(msg, exhausted ? ErrorKind::Exhausted : ErrorKind::Io));
  }
  // Keeps result codes to their primary values, which the comparisons with SQLITE_INTERRUPT and
  // the like rely on.
  sqlite3_extended_result_codes(h, 0);
  sqlite3_exec(h, fmt::format("PRAGMA cache_size=-{}", kCacheKiB).c_str(), nullptr, nullptr, nullptr);
  if (kMappedReadBytes > 0)
    sqlite3_exec(h, fmt::format("PRAGMA mmap_size={}", kMappedReadBytes).c_str(), nullptr, nullptr, nullptr);
  return h;
}

}  // namespace

// A non-zero return makes SQLite interrupt the running statement; step() then finds the deadline
// expired and reports that error.
int progressHandler(void* arg) { return static_cast<Stmt*>(arg)->deadline_.expired() ? 1 : 0; }

// SQLite passes how often it has already called for the same lock, so count 0 starts a new wait.
// Calls 0 to 9 sleep 1 ms and later ones 10 ms, while the limit is measured by the clock.
// Returning 0 ends the wait and the query fails as busy.
int busyHandler(void* arg, int count) {
  auto* s = static_cast<Stmt*>(arg);
  if (s->deadline_.expired()) return 0;
  auto now = Deadline::Clock::now();
  if (count == 0 || !s->busyStarted_) {
    s->busySince_ = now;
    s->busyStarted_ = true;
  }
  if (now - s->busySince_ >= kBusyLimit) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 1 : 10));
  return 1;
}

namespace {

// The first bytes of the file through SQLite's file layer, which defers closing a descriptor
// while the process holds locks on the file; zeros when it cannot be read.
template <size_t N>
void readThroughSqlite(const std::string& path, std::array<unsigned char, N>& out) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  // SQLite's file layer leaves the allocation of the file object to the caller, who must provide
  // szOsFile bytes.
  std::vector<char> file(size_t(vfs->szOsFile));
  auto* f = reinterpret_cast<sqlite3_file*>(file.data());
  std::string name = path;
  name.append(4, '\0');  // the layer may look for parameters after the name
  int flags = 0;
  if (vfs->xOpen(vfs, name.c_str(), f, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) return;
  if (f->pMethods) {
    // A file shorter than N bytes counts as a failed read too, so the header is either complete or
    // all zeros.
    if (f->pMethods->xRead(f, out.data(), int(N), 0) != SQLITE_OK) out.fill(0);
    f->pMethods->xClose(f);
  }
}

}  // namespace

Result<DbSignature> readDbSignature(const std::string& path) {
  auto st = statFile(path);
  if (!st) return fail(osError("stat", path, errno));
  DbSignature sig;
  sig.dev = st->dev;
  sig.ino = st->ino;
  sig.size = st->size;
  sig.mtimeNs = st->mtimeNs;
  // On POSIX, closing any descriptor of a file drops the process's locks on it, which would break
  // SQLite's other connections. The -wal file below carries no SQLite locks and is read directly.
  readThroughSqlite(path, sig.header);
  // Bytes 18 and 19 are the read and write format versions; 2 means WAL.
  sig.walMode = sig.header[18] == 2 && sig.header[19] == 2;
  if (auto wal = statFile(path + "-wal")) {
    sig.hasWal = true;
    sig.walSize = wal->size;
    sig.walMtimeNs = wal->mtimeNs;
    readFileStart(path + "-wal", sig.walHeader);
  }
  sig.hasShm = statFile(path + "-shm").has_value();
  return sig;
}

// A plain read-only connection to a WAL database needs both side files. When either is missing,
// the database is opened as immutable, where SQLite takes no locks and does not look at the -wal
// file. A database not in WAL mode gives false.
bool opensImmutable(const DbSignature& sig) { return sig.walMode && !(sig.hasWal && sig.hasShm); }

// Compares the file's identity and the three facts opensImmutable depends on. If a -shm file
// appears after opening, the result is false, because the mode fixed in the constructor may no
// longer fit.
bool stillCurrent(const RunDb& db, const DbSignature& now) {
  return db.opened.sameFile(now) && db.opened.walMode == now.walMode && db.opened.hasWal == now.hasWal &&
         db.opened.hasShm == now.hasShm;
}

RunDb::RunDb(std::string p, const DbSignature& sig)
    : path(std::move(p)), opened(sig), immutable(opensImmutable(sig)) {}

// Closes idle handles only; a handle lent to a Conn is not in the list and is closed or returned
// by that Conn.
RunDb::~RunDb() {
  for (sqlite3* h : idle) sqlite3_close(h);
}

// Opens one connection at once, so a failure to open shows here and not at the first query. It
// becomes the first idle one where the RunDb keeps any.
Result<std::shared_ptr<RunDb>> openRunDb(const std::string& path) {
  auto sig = readDbSignature(path);
  if (!sig) {
    // Let SQLite phrase the failure, as for any other database it cannot open; the kind is
    // the file's (NotFound for a missing one).
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    sqlite3_close(h);
    return fail(Error::wrapFmt(msg, std::move(sig).error()));
  }
  auto db = std::make_shared<RunDb>(path, *sig);
  auto h = openConnection(*db);
  if (!h) return fail(h.error());
  if (db->keepsIdle())
    db->idle.push_back(*h);
  else
    sqlite3_close(*h);
  return db;
}

Result<Conn> Conn::acquire(std::shared_ptr<RunDb> db) {
  {
    std::lock_guard lock(db->mu);
    if (!db->idle.empty()) {
      sqlite3* h = db->idle.back();
      db->idle.pop_back();
      return Conn(std::move(db), h);
    }
  }
  // Opened outside the lock, so other threads need not wait for the file. The number of
  // connections in use is not limited, only the idle ones.
  auto h = openConnection(*db);
  if (!h) return fail(h.error());
  return Conn(std::move(db), *h);
}

// Returns the connection to the idle list or closes it. If four are returned with none idle, two
// are kept and two closed. The final close runs after the lock is released.
Conn::~Conn() {
  if (!h_) return;
  if (!db_->keepsIdle()) {
    sqlite3_close(h_);
    return;
  }
  {
    std::lock_guard lock(db_->mu);
    if (db_->idle.size() < kMaxIdle) {
      db_->idle.push_back(h_);
      return;
    }
  }
  sqlite3_close(h_);
}

// SQLite holds one handler of each kind per connection and gets this object's address, so a
// connection can serve one Stmt at a time and the Stmt must stay where it is. The deadline is
// looked at about every 2000 virtual machine instructions.
Stmt::Stmt(sqlite3* h, const Deadline& deadline) : h_(h), deadline_(deadline) {
  // Installed for every query: a cancel flag can be raised even on an unbounded deadline.
  sqlite3_progress_handler(h_, 2000, progressHandler, this);
  sqlite3_busy_handler(h_, busyHandler, this);
}

// The handlers are removed because the connection may go back to the idle list and outlive this
// object, whose address they hold.
Stmt::~Stmt() {
  sqlite3_finalize(st_);
  sqlite3_progress_handler(h_, 0, nullptr, nullptr);
  sqlite3_busy_handler(h_, nullptr, nullptr);
}

Result<std::unique_ptr<Stmt>> Stmt::prepare(const Conn& conn, std::string_view sql,
                                             const Deadline& deadline) {
  if (deadline.expired()) return fail(deadline.error());
  // Built before the query is compiled, because compiling may read the schema and meet a writer's
  // lock, when the handlers must already be in place.
  std::unique_ptr<Stmt> s(new Stmt(conn.handle(), deadline));
  int rc = sqlite3_prepare_v2(s->h_, sql.data(), int(sql.size()), &s->st_, nullptr);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_INTERRUPT && deadline.expired()) return fail(deadline.error());
    return fail(Error(sqlite3_errmsg(s->h_), ErrorKind::Io));
  }
  return s;
}

void Stmt::bind(int index, int64_t v) { sqlite3_bind_int64(st_, index, v); }

// Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so v need
// not live until step().
void Stmt::bind(int index, std::string_view v) {
  sqlite3_bind_text(st_, index, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

Result<bool> Stmt::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any failure past the deadline is reported as the deadline's, including a busy result that
  // busyHandler caused by giving up early.
  if (deadline_.expired()) return fail(deadline_.error());
  return fail(Error(sqlite3_errmsg(h_), ErrorKind::Io));
}

bool Stmt::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

// Gives messages such as: column 2 ("value"): NULL is not a number.
Error Stmt::scanError(int col, std::string_view what) const {
  const char* name = sqlite3_column_name(st_, col);
  return Error(fmt::format("column {} (\"{}\"): {}", col, name ? name : "", what),
               ErrorKind::Invalid);
}

// Accepts numbers stored as text if the whole text is one: "0.5" gives 0.5, while "0.5 " and an
// empty text are errors. "nan" and "inf" are accepted, as from_chars reads them.
Result<double> Stmt::real(int col) const {
  switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_column_double(st_, col);
    case SQLITE_NULL: return fail(scanError(col, "NULL is not a number"));
    default: break;
  }
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  std::string_view s = p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, col))) : "";
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty())
    return fail(scanError(col, fmt::format("the text \"{}\" is not a number", s)));
  return v;
}

Result<int64_t> Stmt::integer(int col) const {
  switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st_, col);
    case SQLITE_NULL: return fail(scanError(col, "NULL is not a whole number"));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(st_, col);
      if (d == double(int64_t(d)) && d >= -9.2e18 && d <= 9.2e18) return int64_t(d);
      return fail(scanError(col, fmt::format("{} is not a whole number", d)));
    }
    default: break;
  }
  // Text must be a whole number to its last character: "42" gives 42, "42.0" stops at the point
  // and fails, and a value beyond 64 bits fails through ec.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  std::string_view s = p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, col))) : "";
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty())
    return fail(scanError(col, fmt::format("the text \"{}\" is not a whole number", s)));
  return v;
}

// Numbers come back as SQLite writes them, so a stored 5 gives "5". The length comes from SQLite,
// so zero bytes inside a text are kept.
Result<std::string> Stmt::text(int col) const {
  if (sqlite3_column_type(st_, col) == SQLITE_NULL)
    return fail(scanError(col, "NULL is not a text"));
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return std::string(p ? p : "", size_t(sqlite3_column_bytes(st_, col)));
}

}  // namespace ovk::store::detail
