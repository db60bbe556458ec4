#!/usr/bin/env bash
# `ovk cloud login|logout|status` against fake clouds on 127.0.0.1, with the key on standard
# input and the configuration folder in a temporary folder.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
: "${OVK_BUILD_DIR:?OVK_BUILD_DIR must name the build folder}"
FAKE="$OVK_BUILD_DIR/ovk-fake-cloud"
[[ -x "$FAKE" ]] || { echo "FAIL: $FAKE is missing (build the ovk-fake-cloud target)" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in browser opener that records what it was asked to show.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$tmp" >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config"
unset ORVIK_URL ORVIK_API_KEY
cred="$tmp/config/orvik/credentials.json"

KEY="sk-live-0123456789abcdef"
n=0
start_fake() {  # start_fake ARGS...: sets URL to the new fake's base address
  n=$((n + 1))
  local pf="$tmp/port$n"
  "$FAKE" --port-file "$pf" --log "$tmp/requests$n" "$@" &
  pids+=($!)
  for _ in $(seq 1 600); do [[ -s "$pf" ]] && break; sleep 0.05; done
  [[ -s "$pf" ]] || fail "fake cloud did not start"
  URL="http://127.0.0.1:$(cat "$pf")"
  LOG="$tmp/requests$n"
}

run() {  # run STDIN CMD...: status in $status, output in $tmp/out and $tmp/err
  status=0
  printf '%s' "$1" | "${@:2}" >"$tmp/out" 2>"$tmp/err" || status=$?
}
want_status() { [[ $status == "$1" ]] || { cat "$tmp/out" "$tmp/err" >&2; fail "$2: status $status, want $1"; }; }
want_out() { printf '%s' "$1" >"$tmp/want"; diff -u "$tmp/want" "$tmp/out" || fail "$2: standard output differs"; }
want_err() { printf '%s' "$1" >"$tmp/want"; diff -u "$tmp/want" "$tmp/err" || fail "$2: standard error differs"; }
err_starts() { [[ "$(cat "$tmp/err")" == "$1"* ]] || fail "$2: standard error '$(cat "$tmp/err")' does not start with '$1'"; }
mode() { stat -c %a "$1"; }
prompt() { printf 'Opening %s in your browser...\nGenerate a new API key and paste it below.\n\nAPI key: ' "$1"; }

# --- usage and unknown sub-commands
run "" "$OVK" cloud
want_status 1 "cloud"
want_out "" "cloud"
want_err $'Usage: ovk cloud <command>\n\nCommands:\n  login   Authenticate and store an API key\n  logout  Remove stored credentials\n  status  Show current authentication status\n' "cloud"
run "" "$OVK" cloud whoami
want_status 1 "whoami"
want_err $'Unknown cloud command: whoami\n' "whoami"

# --- status and logout before any login
run "" "$OVK" cloud status
want_status 0 "status, logged out"
want_out $'No credentials found. Run \'ovk cloud login\' to authenticate.\n' "status, logged out"
run "" "$OVK" cloud logout
want_status 0 "logout, logged out"
want_out $'Not logged in.\n' "logout, logged out"

# --- login: keys page, empty key
run "   " "$OVK" cloud login --url "https://api.cloud.invalid//"
want_status 1 "empty key"
want_out "$(prompt https://cloud.invalid/settings/api-keys)" "empty key"
want_err $'No API key provided.\n' "empty key"
# The opener runs detached, so it may finish after ovk has ended.
for _ in $(seq 1 200); do grep -qsx "https://cloud.invalid/settings/api-keys" "$tmp/opened" && break; sleep 0.05; done
grep -qsx "https://cloud.invalid/settings/api-keys" "$tmp/opened" || fail "keys page not opened: $(cat "$tmp/opened" 2>&1)"
[[ ! -e "$cred" ]] || fail "an empty key wrote credentials"

# --- login: success, key with surrounding spaces, trailing slashes, personal team chosen
start_fake --key "$KEY" --teams '[{"slug":"acme","is_personal":false},{"slug":"me","is_personal":true}]'
good="$URL"
run "  $KEY  "$'\n' "$OVK" cloud login --url "$good///"
want_status 0 "login"
want_out "$(prompt "$good/settings/api-keys")Logged in as dev@example.com. Default team: me."$'\n'"Credentials saved to $cred"$'\n' "login"
printf '{\n  "api_key": "%s",\n  "url": "%s",\n  "default_team": "me"\n}' "$KEY" "$good" >"$tmp/want"
cmp -s "$tmp/want" "$cred" || { diff -u "$tmp/want" "$cred"; fail "credentials file content"; }
cp "$cred" "$tmp/cred.saved"
[[ $(mode "$cred") == 600 ]] || fail "credentials mode $(mode "$cred"), want 600"
[[ $(mode "$tmp/config/orvik") == 700 ]] || fail "folder mode $(mode "$tmp/config/orvik"), want 700"
grep -qx "GET /api/v1/auth/me|Bearer $KEY" "$LOG" || fail "auth request: $(cat "$LOG")"
grep -qx "GET /api/v1/teams|Bearer $KEY" "$LOG" || fail "teams request: $(cat "$LOG")"
[[ -z "$(ls "$tmp/config/orvik" | grep -v '^credentials.json$' || true)" ]] || fail "temporary files left: $(ls "$tmp/config/orvik")"

# --- status from the file: the key is never shown in full
run "" "$OVK" cloud status
want_status 0 "status"
want_out "Linked to $good as dev@example.com (key: ${KEY:0:12}...)"$'\nDefault team: me\n'"Credentials from: $cred"$'\n' "status"
grep -q -- "$KEY" "$tmp/out" && fail "status printed the whole key"

# --- status: environment key wins over the file, the stored team is still shown
start_fake --key "other-key-with-some-length"
run "" env ORVIK_API_KEY="other-key-with-some-length" ORVIK_URL="$URL" "$OVK" cloud status
want_status 0 "status, environment"
want_out "Linked to $URL as dev@example.com (key: other-key-wi...)"$'\nDefault team: me\nCredentials from: environment\n' "status, environment"

# --- status: a rejected key; a short key shows at most half of itself
run "" env ORVIK_API_KEY="abcdefgh" ORVIK_URL="$good" "$OVK" cloud status
want_status 0 "status, 401"
want_out $'API key invalid or expired. Run \'ovk cloud login\' to re-authenticate.\nSource: environment\n' "status, 401"
start_fake --me-status 500 --me "oops"
run "" env ORVIK_API_KEY="abcdefgh" ORVIK_URL="$URL/" "$OVK" cloud status
want_status 0 "status, 500"
want_out "Linked to $URL/ as  (key: abcd...)"$'\nDefault team: me\nCredentials from: environment\n' "status, 500"

# --- status: unreachable cloud
dead="$URL"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
run "" env ORVIK_API_KEY="$KEY" ORVIK_URL="$dead" "$OVK" cloud status
want_status 0 "status, unreachable"
[[ "$(head -1 "$tmp/out")" == "Linked to $dead (key: ${KEY:0:12}...)" ]] || fail "status, unreachable: $(cat "$tmp/out")"
[[ "$(sed -n 2p "$tmp/out")" == "Could not verify: "* ]] || fail "status, unreachable: $(cat "$tmp/out")"

# --- login: input without a line end; a rejected login leaves the stored file alone
run "wrong-key" "$OVK" cloud login --url="$good"
want_status 1 "login, wrong key"
want_err $'Invalid API key. Please generate a valid key and try again.\n' "login, wrong key"
cmp -s "$tmp/cred.saved" "$cred" || fail "a failed login changed the credentials"

for st in 403 500; do
  start_fake --me-status "$st"
  run "$KEY" "$OVK" cloud login --url "$URL"
  want_status 1 "login, status $st"
  if [[ $st == 403 ]]; then
    want_err $'Invalid API key. Please generate a valid key and try again.\n' "login, 403"
  else
    want_err $'Error verifying API key (status 500)\n' "login, 500"
  fi
done

start_fake --me '["not","a","user"]'
run "$KEY" "$OVK" cloud login --url "$URL"
want_status 1 "login, bad user record"
err_starts "Error reading user info: " "login, bad user record"

run "$KEY" "$OVK" cloud login --url "$dead"
want_status 1 "login, unreachable"
err_starts "Error connecting to $dead: " "login, unreachable"

run "$KEY" "$OVK" cloud login --url "http://127.0.0.1:1" --url=
want_status 1 "login, empty url"
err_starts "Error connecting to : " "login, empty url"

# --- login: default team choices, through ORVIK_URL; the key typed without a line end
choose() {  # choose TEAMS_ARGS... ; WANT_TEAM in $want_team ("" for none)
  start_fake "$@"
  run "$KEY" env ORVIK_URL="$URL" "$OVK" cloud login
  want_status 0 "login with $*"
  if [[ -n $want_team ]]; then
    printf '{\n  "api_key": "%s",\n  "url": "%s",\n  "default_team": "%s"\n}' "$KEY" "$URL" "$want_team" >"$tmp/want"
    [[ "$(tail -2 "$tmp/out" | head -1)" == *"Logged in as dev@example.com. Default team: $want_team." ]] ||
      fail "login with $*: $(cat "$tmp/out")"
  else
    printf '{\n  "api_key": "%s",\n  "url": "%s"\n}' "$KEY" "$URL" >"$tmp/want"
    [[ "$(tail -2 "$tmp/out" | head -1)" == *"Logged in as dev@example.com." ]] || fail "login with $*: $(cat "$tmp/out")"
  fi
  cmp -s "$tmp/want" "$cred" || { diff -u "$tmp/want" "$cred"; fail "credentials after login with $*"; }
}
want_team=acme choose --teams '[{"slug":"acme"},{"slug":"beta","is_personal":false}]'
want_team=first choose --teams '[{"slug":"first"},{"slug":"","is_personal":true}]'
want_team="" choose --teams '[]'
want_team="" choose --teams-status 500 --teams '[{"slug":"x"}]'
want_team="" choose --teams '{"slug":"x"}'

# --- an existing file with loose permissions is replaced by a private one
chmod 644 "$cred"
run "$KEY" "$OVK" cloud login --url "$good"
want_status 0 "login over a loose file"
[[ $(mode "$cred") == 600 ]] || fail "replaced credentials mode $(mode "$cred"), want 600"

# --- keys of the file are matched without regard to letter case; unknown keys are ignored
printf '{"API_KEY": "%s", "Url": "%s", "extra": [1]}' "$KEY" "$good" >"$cred"
run "" "$OVK" cloud status
want_status 0 "status, mixed-case file"
want_out "Linked to $good as dev@example.com (key: ${KEY:0:12}...)"$'\n'"Credentials from: $cred"$'\n' "status, mixed-case file"

# --- unreadable or invalid credentials file
printf '{"api_key": ' >"$cred"
run "" "$OVK" cloud status
want_status 1 "status, corrupt file"
err_starts "Error reading credentials: " "status, corrupt file"

# --- credentials that cannot be written
run "$KEY" env XDG_CONFIG_HOME="$cred" "$OVK" cloud login --url "$good"
want_status 1 "login, unwritable"
err_starts "Error saving credentials: " "login, unwritable"

# --- logout twice
run "" "$OVK" cloud logout
want_status 0 "logout"
want_out $'Logged out. Credentials removed.\n' "logout"
[[ ! -e "$cred" ]] || fail "logout left the file"
run "" "$OVK" cloud logout
want_status 0 "logout again"
want_out $'Not logged in.\n' "logout again"

echo "cloud: all checks passed"
