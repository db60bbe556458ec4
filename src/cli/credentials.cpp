/*
 * Keeps the cloud key, address and default team in one JSON file. Encoding and decoding work on
 * text alone, while loading, saving and deleting find the path, touch the disk and turn failures
 * into errors. A missing file is an ordinary answer when loading or deleting, but an unknown
 * configuration folder is an error in all three.
 */
#include "common/folders.h"
#include "cli/credentials.h"

#include <utility>

#include "cli/paths.h"
#include "cli/platform.h"
#include "common/json_reader.h"
#include "common/json_writer.h"

namespace ovk::cli {

namespace {

Error noConfigDir() {
  return Error("cannot find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set", ErrorKind::Io);
}

}  // namespace

std::string defaultConfigDir() { return platform::defaultConfigDir(); }

std::string credentialsPath() {
  std::string dir = defaultConfigDir();
  // An unknown folder must stay an empty path; joined blindly it would name a file in the root
  // folder.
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
  // A file holding just the JSON value null counts as credentials with empty members; the object
  // check below would refuse it.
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
  auto text = platform::readFile(path);
  if (!text) {
    // Only a missing file becomes the empty optional. Other read failures stay errors, so a caller
    // has to test the result first and the optional inside it second.
    if (text.error().kind() == ErrorKind::NotFound) return std::optional<CloudCredentials>();
    return fail(text.error());
  }
  auto c = decodeCredentials(*text);
  if (!c) return fail(c.error());
  return std::optional<CloudCredentials>(std::move(*c));
}

Status saveCredentials(const std::string& apiKey, const std::string& url, const std::string& defaultTeam) {
  std::string dir = defaultConfigDir();
  if (dir.empty()) return fail(noConfigDir());
  // The folder has to exist before the temporary file, which is created beside its target so that
  // the rename stays within one folder.
  if (auto st = makeDirs(dir, 0700); !st) return st;
  const std::string path = dir + "/credentials.json";
  const std::string data = encodeCredentials({apiKey, url, defaultTeam});

  // The file is readable by the current user alone from its creation on; the rename
  // makes the new content appear all at once.
  platform::TempFile tmp = OVK_TRY(platform::createTempBeside(path, true));
  // Clears up after a failed step: closes the descriptor if it is still open and removes the
  // temporary file. The stored credentials are replaced only by the final rename, so a failure
  // before that leaves them as they were.
  auto abandon = [&](std::string_view op, const std::string& at, int err) {
    if (tmp.fd >= 0) platform::closeFile(tmp.fd);
    platform::removeFile(tmp.path);
    return fail(osError(op, at, err));
  };
  if (int err = platform::writeAll(tmp.fd, data); err != 0) return abandon("write", tmp.path, err);
  // The data is synced before the rename, so that a crash cannot leave the final name on content
  // that never reached the disk.
  if (int err = platform::syncFile(tmp.fd); err != 0) return abandon("sync", tmp.path, err);
  // The descriptor is marked as gone before it is closed. If closing fails, abandon would
  // otherwise close the same number a second time.
  const int fd = std::exchange(tmp.fd, -1);
  if (int err = platform::closeFile(fd); err != 0) return abandon("close", tmp.path, err);
  if (int err = platform::replaceFile(tmp.path, path); err != 0) return abandon("rename", path, err);
  return {};
}

Result<bool> deleteCredentials() {
  std::string path = credentialsPath();
  if (path.empty()) return fail(noConfigDir());
  // Removal is tried without asking first whether the file exists; the error kind tells "nothing
  // there" from a real failure.
  if (int err = platform::removeFile(path); err != 0) {
    Error e = osError("remove", path, err);
    if (e.kind() == ErrorKind::NotFound) return false;
    return fail(e);
  }
  return true;
}

}  // namespace ovk::cli
