#pragma once
// The stored cloud credentials: credentials.json in the user's configuration folder
// ($XDG_CONFIG_HOME/orvik, by default ~/.config/orvik). The file holds a secret, so it is
// only ever created with mode 0600 inside a folder created with mode 0700, and replaced
// atomically.
#include <optional>
#include <string>

#include "common/error.h"

namespace ovk::cli {

struct CloudCredentials {
  std::string APIKey;       // "api_key"
  std::string URL;          // "url", without trailing "/"
  std::string DefaultTeam;  // "default_team", left out of the file when empty
};

// The program's configuration folder; "" when neither XDG_CONFIG_HOME nor HOME is known.
std::string defaultConfigDir();
// defaultConfigDir() joined with "credentials.json" ("" when the folder is unknown).
std::string credentialsPath();

// The file's text: members in the order above, two-space indentation, no final line end.
std::string encodeCredentials(const CloudCredentials& c);
// Reads the file's text (keys matched without regard to letter case, unknown keys ignored).
Result<CloudCredentials> decodeCredentials(const std::string& text);

// The stored credentials; none when the file does not exist.
Result<std::optional<CloudCredentials>> loadCredentials();
// Creates the folder (0700) and writes the file (0600) through a temporary file and a rename.
Status saveCredentials(const std::string& apiKey, const std::string& url, const std::string& defaultTeam);
// Deletes the file: true when it was removed, false when there was none.
Result<bool> deleteCredentials();

}  // namespace ovk::cli
