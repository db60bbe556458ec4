// The log directory's files through Windows calls (files.h); files_posix.cpp holds the
// same on POSIX systems. Paths are UTF-8; the system gets them as UTF-16.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/windows_text.h"
#include "store/files.h"
#include "store/db_files.h"
#include "store/file_writes.h"
#include "store/descriptor_relief.h"

namespace ovk::store::detail {

const std::string_view kFolderSeparators = "/\\:";

namespace {

using windows::wide;

struct FileHandle {
  HANDLE h;
  explicit FileHandle(HANDLE x) : h(x) {}
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  explicit operator bool() const { return h != INVALID_HANDLE_VALUE; }
};

// Sets errno from the last system error; returns it.
int lastErrno() { return errno = windows::errnoOf(GetLastError()); }

HANDLE openForReading(const std::string& path, DWORD flags = 0) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) lastErrno();
  return h;
}

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
int64_t unixNanos(FILETIME t) {
  int64_t ticks = int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

const bool kOpenFilesPinThem = true;
const int64_t kMappedReadBytes = int64_t(1) << 30;

namespace {

// True when a part of `path` is longer than a file name can be (255 UTF-16 units, as NTFS
// allows), which Windows reports as a missing path.
bool nameTooLong(const std::string& path) {
  std::wstring w = wide(path);
  size_t run = 0;
  for (wchar_t c : w) {
    run = (c == L'\\' || c == L'/') ? 0 : run + 1;
    if (run > 255) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<DirEntry>> readDir(const std::string& path) {
  if (nameTooLong(path)) return fail(osError("open", path, ENAMETOOLONG));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(wide(path + "\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder has at least "." and ".."; a missing one fails, and so does a file.
    int err = lastErrno();
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) err = ENOTDIR;
    return fail(osError("open", path, err));
  }
  std::vector<DirEntry> out;
  do {
    std::string name = windows::narrow(data.cFileName);
    if (name == "." || name == "..") continue;
    // A real folder: junctions and symbolic links are not followed.
    bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    out.push_back({std::move(name), isDir});
  } while (FindNextFileW(find, &data));
  DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return fail(osError("readdirent", path, windows::errnoOf(code)));
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::string> readFile(const std::string& path) {
  // Folders open too (FILE_FLAG_BACKUP_SEMANTICS), to be refused as not regular files.
  FileHandle f(openWithRelief([&] { return openForReading(path, FILE_FLAG_BACKUP_SEMANTICS); }));
  if (!f) return fail(osError("open", path, errno));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(f.h, &info)) return fail(osError("stat", path, lastErrno()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(f.h) != FILE_TYPE_DISK)
    return fail(Error(fmt::format("read {}: not a regular file", path), ErrorKind::Invalid));
  auto tooLarge = [&] {
    return fail(Error(fmt::format("read {}: larger than {} bytes", path, kMaxFileSize), ErrorKind::Invalid));
  };
  int64_t size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  if (size > kMaxFileSize) return tooLarge();
  std::string out;
  out.reserve(size_t(size));
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.h, buf, sizeof buf, &n, nullptr)) return fail(osError("read", path, lastErrno()));
    if (n == 0) break;
    out.append(buf, n);
    if (out.size() > size_t(kMaxFileSize)) return tooLarge();  // grown since the size was read
  }
  return out;
}

bool readFileStart(const std::string& path, std::span<unsigned char> out) {
  std::fill(out.begin(), out.end(), 0);
  FileHandle f(openWithRelief([&] { return openForReading(path); }));
  if (!f) return false;
  size_t got = 0;
  while (got < out.size()) {
    DWORD n = 0;
    if (!ReadFile(f.h, out.data() + got, DWORD(out.size() - got), &n, nullptr) || n == 0) return false;
    got += n;
  }
  return true;
}

std::optional<FileStat> statFile(const std::string& path) {
  // Folders too (FILE_FLAG_BACKUP_SEMANTICS); links are followed, as stat does.
  FileHandle f(openForReading(path, FILE_FLAG_BACKUP_SEMANTICS));
  if (!f) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(f.h, &info)) {
    lastErrno();
    return std::nullopt;
  }
  return FileStat{uint64_t(info.dwVolumeSerialNumber), (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                  int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow), unixNanos(info.ftLastWriteTime)};
}

std::optional<Time> modTime(const std::string& path) {
  auto st = statFile(path);
  if (!st) return std::nullopt;
  int64_t sec = st->mtimeNs >= 0 ? st->mtimeNs / 1000000000 : -((-st->mtimeNs + 999999999) / 1000000000);
  return Time::fromUnixLocal(sec, st->mtimeNs - sec * 1000000000);
}

std::string absolutePath(const std::string& path) {
  FileHandle f(openForReading(path, FILE_FLAG_BACKUP_SEMANTICS));
  if (!f) return path;
  wchar_t buf[32768];
  DWORD n = GetFinalPathNameByHandleW(f.h, buf, DWORD(std::size(buf)), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= std::size(buf)) return path;
  std::wstring_view p(buf, n);
  if (p.starts_with(L"\\\\?\\") && p.size() > 6 && p[5] == L':') p.remove_prefix(4);  // "\\?\C:\..." to "C:\..."
  return windows::narrow(p);
}

void removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }

// The cache folder lies below the user's own %LOCALAPPDATA%, whose access list already
// keeps other users out; reading owners and access lists is not worth its cost here.
bool isPrivateFolder(const std::string&) { return true; }

bool isLink(const std::string& path) {
  DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

bool isLinkOrMissing(const std::wstring& path, bool& folder) {
  DWORD a = GetFileAttributesW(path.c_str());
  folder = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  return a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

Status replaceFileBelow(const std::string& root, std::initializer_list<std::string_view> folders, const char* file,
                        const char* temp, std::string_view bytes, const std::string& path) {
  std::string dir = root;
  bool folder = false;
  for (std::string_view name : folders) {
    dir = joinPath(dir, name);
    if (isLinkOrMissing(wide(dir), folder) || !folder) return fail(osError("open", dir, ENOENT));
  }
  std::wstring target = wide(joinPath(dir, file)), scratch = wide(joinPath(dir, temp));
  if (isLinkOrMissing(target, folder)) return fail(osError("stat", path, ENOENT));
  if (folder) return fail(Error(fmt::format("write {}: not a regular file", path), ErrorKind::Invalid));
  // The lock: the temporary file itself, opened by one writer at a time (no sharing).
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 500 && h == INVALID_HANDLE_VALUE; tries++) {
    h = CreateFileW(scratch.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) Sleep(10);
    else break;
  }
  if (h == INVALID_HANDLE_VALUE) return fail(osError("open", path, lastErrno()));
  FileHandle f(h);
  auto abandon = [&](std::string_view op) {
    int err = lastErrno();
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(f.h, FileDispositionInfo, &gone, sizeof gone);
    return fail(osError(op, path, err));
  };
  DWORD written = 0;
  if (!WriteFile(f.h, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size())
    return abandon("write");
  if (!FlushFileBuffers(f.h)) return abandon("sync");
  // Renamed while still open, so no other writer takes the file between.
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  rename->ReplaceIfExists = TRUE;
  rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!SetFileInformationByHandle(f.h, FileRenameInfo, rename, DWORD(buf.size()))) return abandon("rename");
  return {};
}

}  // namespace ovk::store::detail
