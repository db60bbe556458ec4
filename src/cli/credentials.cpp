#include "common/env.h"
#include "common/folders.h"
#include "cli/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "cli/paths.h"
#include "common/json_reader.h"
#include "common/json_writer.h"

namespace ovk::cli {

namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path, std::strerror(err)),
               err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io);
}

Error noConfigDir() {
  return Error("cannot find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set", ErrorKind::Io);
}

Status writeAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("write", path, errno));
    }
    done += size_t(n);
  }
  return {};
}

}  // namespace

std::string defaultConfigDir() {
  if (std::string x = envValue("XDG_CONFIG_HOME"); !x.empty()) return x + "/orvik";
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + (home.back() == '/' ? "" : "/") + ".config/orvik";
}

std::string credentialsPath() {
  std::string dir = defaultConfigDir();
  return dir.empty() ? "" : dir + "/credentials.json";
}

std::string encodeCredentials(const CloudCredentials& c) {
  JsonWriter w("  ");
  w.beginObject();
  w.field("api_key", c.APIKey);
  w.field("url", c.URL);
  w.fieldOmitEmpty("default_team", c.DefaultTeam);
  w.endObject();
  return w.take();
}

Result<CloudCredentials> decodeCredentials(const std::string& text) {
  auto v = parseJson(text);
  if (!v) return fail(v.error());
  CloudCredentials c;
  if (v->is_null()) return c;
  if (auto st = expectObject(*v, "credentials"); !st) return fail(st.error());
  JsonFields f(*v);
  if (auto st = f.get("api_key", c.APIKey); !st) return fail(st.error());
  if (auto st = f.get("url", c.URL); !st) return fail(st.error());
  if (auto st = f.get("default_team", c.DefaultTeam); !st) return fail(st.error());
  return c;
}

Result<std::optional<CloudCredentials>> loadCredentials() {
  std::string path = credentialsPath();
  if (path.empty()) return fail(noConfigDir());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<CloudCredentials>();
    return fail(sysError("open", path, errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(sysError("read", path, err));
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  auto c = decodeCredentials(text);
  if (!c) return fail(c.error());
  return std::optional<CloudCredentials>(std::move(*c));
}

Status saveCredentials(const std::string& apiKey, const std::string& url, const std::string& defaultTeam) {
  std::string dir = defaultConfigDir();
  if (dir.empty()) return fail(noConfigDir());
  if (auto st = makeDirs(dir, 0700); !st) return st;
  const std::string path = dir + "/credentials.json";
  const std::string data = encodeCredentials({apiKey, url, defaultTeam});

  // mkstemp creates the file with mode 0600, so the key is never readable by others, not
  // even for a moment; the rename makes the new content appear all at once.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail(sysError("create", tmp, errno));
  auto cleanup = [&] {
    ::close(fd);
    ::unlink(tmp.c_str());
  };
  if (auto st = writeAll(fd, data, tmp); !st) {
    cleanup();
    return st;
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    cleanup();
    return fail(sysError("sync", tmp, err));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(sysError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(sysError("rename", path, err));
  }
  return {};
}

Result<bool> deleteCredentials() {
  std::string path = credentialsPath();
  if (path.empty()) return fail(noConfigDir());
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return false;
    return fail(sysError("remove", path, errno));
  }
  return true;
}

}  // namespace ovk::cli
