#pragma once
// What tests need of the operating system, the same on POSIX systems and on Windows (where
// the cross-compiled tests run under Wine): environment variables, temporary folders, and
// raw TCP on 127.0.0.1 that sends exactly the bytes it is given.
//
// Sockets are plain ints: a POSIX descriptor, or a Winsock SOCKET, whose handle values have
// 32 significant bits. -1 means "none". Every function may be called from any thread.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovk::testing {

// Sets (or, with an empty value on Windows, removes) an environment variable of this process.
void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);
// The variable that names the home folder: HOME, or USERPROFILE on Windows.
extern const char* const kHomeVariable;
// Sets TZ and has the C library read it again (a POSIX TZ string such as "UTC" or
// "CET-1CEST,M3.5.0,M10.5.0/3"; Windows' C library knows no zone names).
void setTimeZone(const std::string& tz);
// A new, empty folder under the system's temporary folder, named `prefix` plus random letters.
std::filesystem::path makeTempDir(std::string_view prefix);
// True when permission bits do not stop this process: root on POSIX systems, and always on
// Windows, which has none.
bool ignoresPermissions();

// True where files carry POSIX permission bits (not on Windows).
bool hasPermissionBits();
// A path from UTF-8 text (std::filesystem reads plain strings in the ANSI code page on Windows).
std::filesystem::path utf8Path(std::string_view text);

// A connection to 127.0.0.1:port; -1 when refused. A send that the peer leaves blocked gives
// up after 20 s (under Wine one can block for good once the peer has stopped reading).
int connectLoopback(int port);
// A socket on 127.0.0.1 with a port of its own: listening with `backlog`, or, with backlog 0,
// bound only (connections to it are refused while it is held).
int bindLoopback(int backlog);
int localPort(int socket);
// A connection waiting on a listening socket; -1 when none came within `wait`.
int acceptConnection(int socket, std::chrono::milliseconds wait);
// Sends all of `bytes`; false when the connection failed first (never raises SIGPIPE).
bool sendAll(int socket, std::string_view bytes);
// Up to `size` bytes once some arrive within `wait`: the count, 0 when the peer closed,
// -1 on error and -2 when nothing came.
long receiveSome(int socket, char* buffer, size_t size, std::chrono::milliseconds wait);
void setReceiveBuffer(int socket, int bytes);
// Raises the backlog of this process's socket listening on `port` (a library's may be 5, too
// few for a burst of connects: the kernel drops the rest, and each client stalls a second).
// Linux only; elsewhere nothing is done.
void widenListenBacklog(int port);
void closeSocket(int socket);

}  // namespace ovk::testing
