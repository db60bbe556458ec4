// `ovk cloud login|logout|status`: verifying, storing and showing the cloud API key.

#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/desktop.h"
#include "common/url.h"
#include "common/env.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/credentials.h"
#include "client/client.h"
#include "common/json_reader.h"

#ifndef OVK_DEFAULT_CLOUD_URL
// The fallback server address, which a build can replace by defining the macro. Login uses it when
// neither ORVIK_URL nor --url gives one, status when the key in use comes without an address.
#define OVK_DEFAULT_CLOUD_URL "https://api.orvik.dev"
#endif

namespace ovk::cli {

namespace {

constexpr std::string_view kCloudUsage =
    "Usage: ovk cloud <command>\n"
    "\n"
    "Commands:\n"
    "  login   Authenticate and store an API key\n"
    "  logout  Remove stored credentials\n"
    "  status  Show current authentication status\n";

// Strips a fixed set of ASCII blanks from both ends, independent of the locale; blanks inside the
// text stay.
std::string trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

template <class... A>
void out(fmt::format_string<A...> f, A&&... a) {
  std::fputs(fmt::format(f, std::forward<A>(a)...).c_str(), stdout);
}
template <class... A>
void err(fmt::format_string<A...> f, A&&... a) {
  // stdout is buffered separately, so it is flushed first to keep earlier output ahead of the
  // error when both streams go to the same terminal.
  std::fflush(stdout);
  std::fputs(fmt::format(f, std::forward<A>(a)...).c_str(), stderr);
}

// The failure's own text, without the client's "request failed: " context, for messages
// that already say what was attempted.
std::string causeText(const Error& e) { return e.cause() ? e.cause()->message() : e.message(); }

// Verification requests are made without an overall time limit, following redirects.
std::shared_ptr<client::Client> verifier(const std::string& baseURL, const std::string& apiKey) {
  return client::Client::NewWithAPIKey(baseURL, apiKey, client::ClientOptions{.timeout = std::chrono::milliseconds(0)});
}

// The `email` of a user record; an error when the body is not such a record.
Result<std::string> decodeUserEmail(const std::string& body) {
  auto v = parseJson(body);
  if (!v) return fail(v.error());
  std::string email, name;
  // A JSON null counts as a record without an email: the result is a success holding the empty
  // text, not an error.
  if (v->is_null()) return email;
  if (auto st = expectObject(*v, "user"); !st) return fail(st.error());
  JsonFields f(*v);
  if (auto st = f.get("email", email); !st) return fail(st.error());
  // The name is not returned, but a failure to read it still rejects the record.
  if (auto st = f.get("name", name); !st) return fail(st.error());
  return email;
}

// The team chosen at login: the first personal team with a slug, else the first team;
// "" when the request or its decoding fails in any way.
std::string pickDefaultTeam(client::Client& c) {
  auto resp = c.Send("GET", "/api/v1/teams", nullptr);
  if (!resp || resp->status != 200) return "";
  auto v = parseJson(resp->body);
  if (!v || !v->is_array()) return "";
  struct Team {
    std::string slug;
    bool personal = false;
  };
  std::vector<Team> teams;
  for (const auto& item : *v) {
    Team t;
    // A null entry stays in the list as a team with an empty slug that is not personal, whereas
    // any other non-object discards the whole answer.
    if (!item.is_null()) {
      if (!item.is_object()) return "";
      JsonFields f(item);
      if (!f.get("slug", t.slug) || !f.get("is_personal", t.personal)) return "";
    }
    teams.push_back(std::move(t));
  }
  for (const auto& t : teams)
    if (t.personal) {
      if (!t.slug.empty()) return t.slug;
      // Only the first personal team is considered. If it has no slug the search ends here and the
      // first team of the list is used, whatever its kind.
      break;
    }
  return teams.empty() ? "" : teams.front().slug;
}

// The part of a key that may be shown: at most 12 characters and never more than half
// of the key, so a short key is not printed in full.
std::string keyExcerpt(const std::string& key) { return key.substr(0, std::min<size_t>(12, key.size() / 2)); }

// Asks for a key, checks it against the server and only then stores it with the address and
// default team. Each failure before saveCredentials returns 1 without reaching it, so a rejected
// key does not replace stored credentials.
int cloudLoginCmd(const Args& args) {
  std::string baseURL = envValue("ORVIK_URL");
  if (baseURL.empty()) baseURL = OVK_DEFAULT_CLOUD_URL;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments are read left to right, so the last --url wins over earlier ones and over
    // ORVIK_URL. The bounds check keeps ++i inside the list.
    if (args[i] == "--url" && i + 1 < args.size()) {
      baseURL = args[++i];
    } else if (args[i].starts_with("--url=")) {
      baseURL = args[i].substr(6);
    }
  }
  baseURL = trimTrailingSlashes(baseURL);

  std::string keysPage = baseURL;
  // The key page is on the web host, not the API host, so a leading "api." label is dropped from
  // the host name; 7 is the length of the searched text. Other addresses are kept as they are.
  if (auto pos = keysPage.find("://api."); pos != std::string::npos) keysPage.replace(pos, 7, "://");
  keysPage += "/settings/api-keys";

  out("Opening {} in your browser...\n", keysPage);
  out("Generate a new API key and paste it below.\n\n");
  // The prompt text has to be out of the buffer before the browser is started, so that the user
  // sees the address and the instructions first.
  std::fflush(stdout);
  openURL(keysPage);

  out("API key: ");
  // Pasted keys often carry stray blanks or a line end; a line of blanks alone counts as no key.
  std::string key = trimSpace(platform::readHiddenLine());
  if (key.empty()) {
    err("No API key provided.\n");
    return 1;
  }

  auto c = verifier(baseURL, key);
  auto me = c->Send("GET", "/api/v1/auth/me", nullptr);
  // No response at all is reported apart from a response with a bad status, so the user can tell a
  // connection problem from a rejected key.
  if (!me) {
    err("Error connecting to {}: {}\n", baseURL, causeText(me.error()));
    return 1;
  }
  if (me->status == 401 || me->status == 403) {
    err("Invalid API key. Please generate a valid key and try again.\n");
    return 1;
  }
  if (me->status != 200) {
    err("Error verifying API key (status {})\n", me->status);
    return 1;
  }
  auto email = decodeUserEmail(me->body);
  if (!email) {
    err("Error reading user info: {}\n", email.error().message());
    return 1;
  }

  // The team is optional: a failed lookup gives "", which is stored as it is and does not stop the
  // login.
  std::string team = pickDefaultTeam(*c);
  if (auto st = saveCredentials(key, baseURL, team); !st) {
    err("Error saving credentials: {}\n", st.error().message());
    return 1;
  }
  out("Logged in as {}.", *email);
  if (!team.empty()) out(" Default team: {}.", team);
  out("\nCredentials saved to {}\n", credentialsPath());
  return 0;
}

// Removes the stored credentials only; a key in ORVIK_API_KEY remains in effect for status. Having
// nothing to remove is a success and returns 0.
int cloudLogoutCmd() {
  auto removed = deleteCredentials();
  if (!removed) {
    err("Error removing credentials: {}\n", removed.error().message());
    return 1;
  }
  if (!*removed) {
    out("Not logged in.\n");
    return 0;
  }
  out("Logged out. Credentials removed.\n");
  return 0;
}

// Reports which key is in use and whether the server accepts it. Missing credentials, an
// unreachable server and a 401 are all valid states to report and return 0; 1 is kept for
// credentials that cannot be read and for a request that cannot be formed.
int cloudStatusCmd(const Args&) {
  std::string key = envValue("ORVIK_API_KEY");
  std::string url = envValue("ORVIK_URL");
  // Loaded even when the environment supplies the key, because the default team comes from here; a
  // read failure therefore ends the command in that case too.
  auto stored = loadCredentials();
  if (!stored) {
    err("Error reading credentials: {}\n", stored.error().message());
    return 1;
  }
  std::string source = "environment";
  std::string defaultTeam;
  if (*stored) {
    defaultTeam = (*stored)->DefaultTeam;
    // Key and address are taken as a pair. A stored key goes with its stored address and ORVIK_URL
    // is ignored; an environment key goes with ORVIK_URL or the built-in default, never with the
    // stored address.
    if (key.empty()) {
      key = (*stored)->APIKey;
      url = (*stored)->URL;
      source = credentialsPath();
    }
  }
  if (key.empty()) {
    out("No credentials found. Run 'ovk cloud login' to authenticate.\n");
    return 0;
  }

  std::string displayURL = url.empty() ? std::string(OVK_DEFAULT_CLOUD_URL) : url;
  // A 40-character key shows its first 12 characters, a 10-character key only 5.
  std::string excerpt = keyExcerpt(key);
  auto me = verifier(trimTrailingSlashes(displayURL), key)->Send("GET", "/api/v1/auth/me", nullptr);
  if (!me) {
    // An address (or key) that cannot form a request at all is a configuration error.
    if (me.error().kind() == ErrorKind::Invalid) {
      err("Error: {}\n", me.error().message());
      return 1;
    }
    out("Linked to {} (key: {}...)\nCould not verify: {}\n", displayURL, excerpt, causeText(me.error()));
    return 0;
  }
  if (me->status == 401) {
    out("API key invalid or expired. Run 'ovk cloud login' to re-authenticate.\nSource: {}\n", source);
    return 0;
  }
  // An unreadable user record leaves the email blank here, while login treats it as an error.
  std::string email = decodeUserEmail(me->body).value_or("");
  out("Linked to {} as {} (key: {}...)\n", displayURL, email, excerpt);
  if (!defaultTeam.empty()) out("Default team: {}\n", defaultTeam);
  out("Credentials from: {}\n", source);
  return 0;
}

}  // namespace

int cloudCmd(const Args& args) {
  if (args.empty()) {
    err("{}", kCloudUsage);
    return 1;
  }
  const std::string& sub = args[0];
  // Leaves out the subcommand name; begin() + 1 is valid because the empty list has already
  // returned above.
  Args rest(args.begin() + 1, args.end());
  if (sub == "login") return cloudLoginCmd(rest);
  if (sub == "logout") return cloudLogoutCmd();
  if (sub == "status") return cloudStatusCmd(rest);
  err("Unknown cloud command: {}\n", sub);
  return 1;
}

}  // namespace ovk::cli
