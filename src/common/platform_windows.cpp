// The common module's calls to Windows: environment and home folder (env.h), folders
// (folders.h), the browser opener (desktop.h) and text conversion (windows_text.h).
#include <windows.h>

#include <cerrno>
#include <vector>

#include "common/desktop.h"
#include "common/env.h"
#include "common/folders.h"
#include "common/windows_text.h"

namespace ovk {

namespace windows {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

int errnoOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

}  // namespace windows

// ---- env.h

std::string envValue(const char* name) {
  std::wstring wname = windows::wide(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return windows::narrow(value);
}

std::string homeDir() {
  if (std::string h = envValue("USERPROFILE"); !h.empty()) return h;
  std::string drive = envValue("HOMEDRIVE"), path = envValue("HOMEPATH");
  return path.empty() ? "" : drive + path;
}

std::optional<std::string> expandHome(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  std::string home = homeDir();
  if (home.empty()) return std::nullopt;
  std::string_view rest = path.substr(1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  if (rest.empty()) return home;
  return home + (home.back() == '\\' || home.back() == '/' ? "" : "\\") + std::string(rest);
}

// ---- folders.h

namespace {

bool isFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Folders get the access their parent passes on; `mode` has no meaning here (credentials.h
// restricts its file with an access list of its own).
Status makeDirs(const std::string& path, unsigned mode) {
  std::wstring w = windows::wide(path);
  if (isFolder(w)) return {};
  if (GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES) return fail(osError("mkdir", path, ENOTDIR));
  auto sep = path.find_last_of("/\\");
  if (sep != std::string::npos && sep > 0 && path[sep - 1] != ':') {
    std::string parent = path.substr(0, sep);
    if (auto s = makeDirs(parent, mode); !s) return s;
  }
  if (!CreateDirectoryW(w.c_str(), nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && isFolder(w)) return {};  // made meanwhile
    return fail(osError("mkdir", path, windows::errnoOf(code)));
  }
  return {};
}

// ---- desktop.h

namespace {

// The URL as one quoted word that cmd passes on unchanged: it arrives through a variable
// of the opener's environment, which cmd expands once and never parses again, so "&", "|",
// "^" and "%" stay plain bytes. A double quote (which would end the word) and control
// characters are percent-encoded, as a URL allows.
std::wstring urlForCmd(const std::string& url) {
  std::string safe;
  for (unsigned char c : url) {
    if (c == '"' || c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789ABCDEF";
      safe += '%';
      safe += hex[c >> 4];
      safe += hex[c & 15];
    } else {
      safe += char(c);
    }
  }
  return windows::wide(safe);
}

// This process's environment with OVK_OPEN_URL set to `url`, as CreateProcessW takes it.
std::vector<wchar_t> environmentWith(const std::wstring& url) {
  std::vector<wchar_t> block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1)
      if (_wcsnicmp(p, L"OVK_OPEN_URL=", 13) != 0) block.insert(block.end(), p, p + wcslen(p) + 1);
    FreeEnvironmentStringsW(env);
  }
  std::wstring entry = L"OVK_OPEN_URL=" + url;
  block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  block.push_back(L'\0');
  return block;
}

}  // namespace

void openURL(const std::string& url) {
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  std::wstring line = L"cmd.exe /d /c start \"\" \"%OVK_OPEN_URL%\"";
  auto env = environmentWith(urlForCmd(url));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, env.data(),
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace ovk
