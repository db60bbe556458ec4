#pragma once
// The operating-system calls of the front end, kept in one place: platform_posix.cpp on
// POSIX systems, platform_windows.cpp on Windows. Files are the C runtime's descriptors,
// always in binary mode; failed calls give errno values.
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace ovk::cli::platform {

// The program's arguments in UTF-8, with the standard output and error set up to pass
// bytes through unchanged (no line-end translation).
std::vector<std::string> startProcess(int argc, char** argv);
// Looks up an executable along PATH; relative entries (and empty ones, meaning the current
// folder) are skipped; on Windows each PATHEXT extension is tried. "" when not found.
std::string findExecutable(const std::string& name);
// Replaces the running process; returns only on failure (always on Windows).
Error replaceProcess(const std::string& path, const std::vector<std::string>& argv);

// The default log folder, configuration folder and cache folder ("" when no base folder is
// known).
std::string defaultLogDir();
std::string defaultConfigDir();
std::string defaultCacheDir();

// A new file beside `path`, named after it, and its descriptor.
struct TempFile {
  int fd = -1;
  std::string path;
};
// `ownerOnly`: readable by the current user alone from the start; else the usual
// permissions of a new file. Errors: as osError("create", path, ...).
// Its name is tempNameBase(name) and a random suffix of `suffixBytes`.
Result<TempFile> createTempBeside(const std::string& path, bool ownerOnly);
// "." and as much of the file name `name` as leaves room for a suffix of `suffixBytes`
// within the 255 bytes a file system allows a name, cut at the start of a character.
std::string tempNameBase(std::string_view name, size_t suffixBytes);
// Whether the descriptor is a terminal (a console on Windows).
bool isTerminal(int fd);
// Whether `path` exists and is something else than a regular file (a device, a pipe).
bool isSpecialFile(const std::string& path);
// Whether `path` names a directory (following links).
bool isDirectory(const std::string& path);
// Opens an existing file for writing. Errors: as osError("create", path, ...).
Result<int> openForWriting(const std::string& path);
// The whole content of a file. Errors: as osError("open"/"read", path, ...).
Result<std::string> readFile(const std::string& path);
// 0 on success, else the errno value.
int writeAll(int fd, std::string_view bytes);
int syncFile(int fd);
int closeFile(int fd);
int replaceFile(const std::string& from, const std::string& to);  // `to` may exist
int removeFile(const std::string& path);

// One line of standard input (up to and including a line end, or to its end; a read
// failure ends the line). On a terminal the typed text is not echoed, and the echo comes
// back even when the process is interrupted meanwhile.
std::string readHiddenLine();

// Stop requests (Ctrl+C, SIGTERM; closing the console on Windows): call
// holdStopRequests before starting threads, then waitForStopRequest blocks until one came.
void holdStopRequests();
void waitForStopRequest();

}  // namespace ovk::cli::platform
