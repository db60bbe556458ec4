#!/usr/bin/env bash
# End-to-end test of `ovk tui`: the real binary in a tmux pane of fixed size, driven with
# send-keys and read back with capture-pane. Covers the load chain, navigation, drawing
# mode toggles, smoothing, the runs filter, grouped curves, comparison marks, a mouse click sent as an SGR
# sequence, resizes, garbage input, that "q" ends the program with the terminal restored,
# and a long running run drawn whole, spike included, as it grows.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"

: "${OVK:?OVK must point at the ovk executable}"
command -v tmux >/dev/null || { echo "tui.sh: tmux is required" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "tui.sh: sqlite3 is required" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ovk-tui-e2e.XXXXXX")
sock="ovk-tui-e2e-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  tm capture-pane -t t -p >&2 2>/dev/null || true
  exit 1
}

# --- a small log directory: two projects, four runs -------------------------------------
logs="$work/logs"
now=$(date +%s)
make_run() {  # project folder id name status started metrics-sql
  local dir="$logs/$1/$3"
  mkdir -p "$dir"
  printf '{"id":"%s","name":"%s","project":"%s","status":"%s","started_at":"%s"}' \
    "$2" "$3" "$1" "$4" "$5" >"$dir/meta.json"
  sqlite3 "$dir/run.db" "CREATE TABLE metrics(name TEXT, step INTEGER, value REAL, time REAL); $6"
}
series() {  # name count base-time: rows of a decaying curve
  local sql="" i
  for ((i = 0; i < $2; i++)); do
    sql+="INSERT INTO metrics VALUES('$1',$i,$(( 1000 - i * 7 )).5,$(( $3 + i )));"
  done
  printf '%s' "$sql"
}
make_run alpha-proj 11111111-1111-4111-8111-111111111111 run-one completed 2024-01-03T00:00:00Z \
  "$(series loss 80 1704240000)$(series acc 40 1704240000)"
make_run alpha-proj 22222222-2222-4222-8222-222222222222 run-two completed 2024-01-02T00:00:00Z \
  "$(series loss 60 1704153600)"
make_run alpha-proj 33333333-3333-4333-8333-333333333333 run-three failed 2024-01-01T00:00:00Z ""
make_run beta-proj 44444444-4444-4444-8444-444444444444 solo-run completed 2024-01-04T00:00:00Z \
  "$(series reward 30 1704326400)"

# --- start the UI -------------------------------------------------------------------------
# A stand-in browser opener records the address that "o" opens.
mkdir -p "$work/config" "$work/bin"
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
start_ui() {  # config-dir
  rm -f "$work/exit" "$work/stty"
  tm new-session -d -s t -x 120 -y 40 \
    "env PATH='$work/bin':\"\$PATH\" XDG_CONFIG_HOME='$1' ORVIK_URL= ORVIK_API_KEY= '$OVK' tui --logdir '$logs'; \
     echo \"EXIT=\$?\" >'$work/exit'; stty -a >'$work/stty' 2>&1; sleep 600"
}
start_ui "$work/config"

screen() { tm capture-pane -t t -p; }
# wait_for PATTERN [what]: polls the screen until grep -E finds the pattern.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    if screen | grep -qE -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for ${2:-$1}"
}
wait_gone() {
  local i
  for ((i = 0; i < 600; i++)); do
    if ! screen | grep -qE -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for '$1' to disappear"
}
keys() { tm send-keys -t t "$@"; }
count() { screen | grep -o -- "$1" | wc -l; }

# Load chain: teams, projects, runs, the newest run opened with its first metric drawn.
wait_for '> Local' "the team list"
wait_for 'alpha-proj \(3\)' "the project list"
wait_for 'beta-proj \(1\)'
wait_for '└──' "the first project's chart"
# The store lists the most recently updated project first; walk to alpha-proj if needed.
select_alpha() {
  if ! screen | grep -q '> alpha-proj'; then
    local a b
    a=$(screen | grep -n 'alpha-proj (3)' | cut -d: -f1)
    b=$(screen | grep -n 'beta-proj (1)' | cut -d: -f1)
    if (( a > b )); then keys 2 Down; else keys 2 Up; fi
    wait_for '> alpha-proj \(3\)' "${1:-alpha-proj selected}"
  fi
}
select_alpha
wait_for '> +● run-one' "the run list"
wait_for '│ run-one  [0-9]{2}:[0-9]{2}:[0-9]{2}' "the open run's line"
wait_for ' acc  loss ' "the metric tabs"
wait_for '└──' "the chart axes"
screen | grep -q 'q quit  r refresh  t switch style  space compare run  c clear compare  o open web' ||
  fail "status bar"

# "o" opens the dashboard of the private loopback server.
keys o
for ((i = 0; i < 100; i++)); do [[ -s "$work/opened" ]] && break; sleep 0.1; done
grep -qE '^http://127\.0\.0\.1:[0-9]+$' "$work/opened" || fail "dashboard address: $(cat "$work/opened" 2>/dev/null)"
port=$(sed 's/.*://' "$work/opened")
curl -fsS "http://127.0.0.1:$port/api/v1/health" >/dev/null 2>&1 ||
  curl -fsS "http://127.0.0.1:$port/" >/dev/null || fail "the loopback server does not answer"

# Navigation: runs panel, next run; graph panel, next metric.
keys 3 Down
wait_for '│ run-two  [0-9]{2}:' "run-two opened"
keys Up
wait_for '│ run-one  [0-9]{2}:' "run-one opened again"
wait_for '└──'
keys 4 Down
wait_for '^.{31}│ loss ' "the loss chart title"

# Drawing modes: graph lines bring box-drawing corners into the plot; a third press
# returns to braille points.
corners_before=$(count '╮')
keys t t
for ((i = 0; i < 100; i++)); do
  (( $(count '╮') > corners_before )) && break
  sleep 0.1
done
(( $(count '╮') > corners_before )) || fail "graph-line mode drew no corners"
keys t
for ((i = 0; i < 100; i++)); do
  (( $(count '╮') == corners_before )) && break
  sleep 0.1
done
(( $(count '╮') == corners_before )) || fail "the third 't' did not return to braille points"
before=$(screen)
keys x
for ((i = 0; i < 100; i++)); do [[ "$(screen)" != "$before" ]] && break; sleep 0.1; done
[[ "$(screen)" != "$before" ]] || fail "'x' changed nothing"
keys x

# Smoothing: "s" steps through the weights, the chart's title line names the one in force.
keys s
wait_for '│ loss [0-9.]+ \[smoothing 0\.6\]' "the smoothing weight in the chart header"
keys s s s
wait_gone 'smoothing 0'

# The runs filter, done by the server: the prompt (where "q" is text), the filter and the
# count in the panel title, only the matching runs listed; esc lists every run again.
keys /
wait_for '│ / ' "the filter prompt"
tm send-keys -t t -l 'run-tq'
keys BSpace
wait_for '│ / run-t ' "the typed expression"
keys Enter
wait_for '╭ 3 Runs \[run-t\] 2 ─' "the filter and its count in the title"
wait_gone 'run-one'
shown=$(screen)  # read once: grep -q may stop reading early, which pipefail would count
grep -q '● run-two' <<<"$shown" && grep -q '● run-three' <<<"$shown" || fail "the matching runs"
keys Escape
wait_for '╭ 3 Runs ─' "the title without a filter"
wait_for '● run-one' "every run listed again"
# A metric filter: the lowest loss of run-one is 447.5, of run-two 587.5; run-three has none.
keys /
tm send-keys -t t -l 'min(loss) < 500'
keys Enter
wait_for '╭ 3 Runs \[min\(loss\) < 500\] 1 [─╮]' "a metric filter"
wait_gone 'run-two'
# A bad expression: the server's own words in the error line, the list as it was.
keys / C-u
tm send-keys -t t -l 'loss >'
keys Enter
wait_for '^Error: ' "the rejected expression's error"
shown=$(screen)
grep '^Error: ' <<<"$shown" | grep -qE '\{"error"|status 400' && fail "the error line shows the raw answer"
grep -q '╭ 3 Runs \[min(loss) < 500\] 1 ' <<<"$shown" || fail "the filter in force changed"
grep -qE '> +● run-one' <<<"$shown" || fail "the list changed"
keys Escape
wait_for '╭ 3 Runs ─'
wait_for '● run-two'

# Grouped curves, done by the server: "g" asks for a key, the chart draws each group's mean
# over its min–max band and the legend names the groups (run-three logs no loss); esc
# returns to the usual chart.
keys 4 Down
wait_for '│ loss [0-9.]+' "the loss chart"
keys g
wait_for 'group by: ' "the group key prompt"
tm send-keys -t t -l 'status'
keys Enter
wait_for '■ status=completed \(2 runs\)' "the legend of the groups"
wait_for '│ loss by status' "the grouped chart's title"
keys Escape
wait_gone 'status=completed'
wait_for '│ loss [0-9.]+' "the usual chart again"

# Comparison marks and their hints.
keys 3 Space
wait_for '>✓ ● run-one' "the comparison mark"
wait_for 'c clear  f highlight' "comparison hints"
keys Down
wait_for '│ run-two  [0-9]{2}:'
keys Space
wait_for '>✓ ● run-two'
[[ $(count '✓') -eq 2 ]] || fail "two compared runs expected"
keys c
wait_gone '✓'

# A mouse click (SGR press and release) on the beta-proj row selects that project.
row=$(screen | grep -n 'beta-proj (1)' | head -1 | cut -d: -f1)
[[ -n "$row" ]] || fail "beta-proj row not found"
tm send-keys -t t -l $'\e[<0;8;'"$row"'M'
tm send-keys -t t -l $'\e[<0;8;'"$row"'m'
wait_for '> beta-proj \(1\)' "the clicked project"
wait_for '> +● solo-run' "runs of the clicked project"
wait_for ' reward ' "the clicked project's run opened"

# Resizes down to a single cell and up to a huge window, then back.
tm resize-window -t t -x 1 -y 1
sleep 0.5
tm resize-window -t t -x 400 -y 150
sleep 0.5
tm resize-window -t t -x 120 -y 40
wait_for '> beta-proj \(1\)' "the screen after resizing"
screen | grep -q '^  orvik' || fail "header after resizing"

# Garbage on standard input must not end or wedge the program.
tm send-keys -t t -l $'\e[99;99;99;99X\e]junk\x07\e[<999;0;0M\xff\xfe\e[\e[1;\e'
tm send-keys -t t -l 'zzz%%'
keys 1
wait_for '╭ 1 Teams' "the screen after garbage input"
select_alpha "keys after garbage input"

# "q" quits and the terminal is restored.
keys q
for ((i = 0; i < 300; i++)); do [[ -s "$work/exit" ]] && break; sleep 0.1; done
[[ -s "$work/exit" ]] || fail "ovk tui did not end after q"
grep -q '^EXIT=0$' "$work/exit" || fail "exit status: $(cat "$work/exit")"
for ((i = 0; i < 50; i++)); do [[ -s "$work/stty" ]] && break; sleep 0.1; done
grep -qE '(^| )icanon( |$)' "$work/stty" || fail "terminal left without canonical mode: $(cat "$work/stty")"
grep -qE '(^| )echo( |$)' "$work/stty" || fail "terminal left without echo"
flags=$(tm display -p -t t '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
[[ "$flags" == "0 0 1" ]] || fail "alternate screen / mouse / cursor not restored: $flags"

# --- stored credentials: a cloud that refuses connections ---------------------------------
# The UI merges the cloud with the local runs; the failing cloud leaves the local
# pseudo-team alone, whose runs are still browsed through the composite client.
tm kill-server >/dev/null 2>&1 || true
mkdir -p "$work/cloudcfg/orvik"
printf '{\n  "api_key": "k-123",\n  "url": "http://127.0.0.1:1/"\n}' >"$work/cloudcfg/orvik/credentials.json"
rm -f "$work/opened"
start_ui "$work/cloudcfg"
wait_for '> Local' "the local pseudo-team"
wait_for 'alpha-proj \(3\)' "local projects through the composite client"
wait_for '└──' "a local run's chart through the composite client"
keys o
for ((i = 0; i < 100; i++)); do [[ -s "$work/opened" ]] && break; sleep 0.1; done
[[ "$(cat "$work/opened" 2>/dev/null)" == "http://127.0.0.1:1" ]] || fail "cloud dashboard: $(cat "$work/opened" 2>/dev/null)"
# SIGTERM ends the program like "q" does, with the terminal restored.
pid=$(pgrep -n -f "tui --logdir $logs" || true)
[[ -n "$pid" ]] || fail "no ovk tui process found"
kill -TERM "$pid"
for ((i = 0; i < 300; i++)); do [[ -s "$work/exit" ]] && break; sleep 0.1; done
grep -q '^EXIT=0$' "$work/exit" 2>/dev/null || fail "SIGTERM did not end the program cleanly: $(cat "$work/exit" 2>/dev/null)"
for ((i = 0; i < 50; i++)); do [[ -s "$work/stty" ]] && break; sleep 0.1; done
grep -qE '(^| )icanon( |$)' "$work/stty" || fail "terminal left raw after SIGTERM"
flags=$(tm display -p -t t '#{alternate_on} #{mouse_any_flag}')
[[ "$flags" == "0 0" ]] || fail "alternate screen / mouse not restored after SIGTERM: $flags"

# --- a long running run: the chart covers every sample ------------------------------------
# 50,000 steps with a one-sample spike of 777 at step 40,000 (the rest between 1 and 2): the
# chart reaches the newest step, keeps the spike, and follows the run as it grows.
tm kill-server >/dev/null 2>&1 || true
logs="$work/long-logs"
run_dir="$logs/long-proj/long-run"
mkdir -p "$run_dir"
printf '{"id":"55555555-5555-4555-8555-555555555555","name":"long-run","project":"long-proj","status":"running","started_at":"2024-01-05T00:00:00Z"}' \
  >"$run_dir/meta.json"
sqlite3 "$run_dir/run.db" \
  "CREATE TABLE metrics(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, step INTEGER, value REAL, time REAL)"
log_steps() {  # first last: one "loss" sample per step
  sqlite3 "$run_dir/run.db" "WITH RECURSIVE s(i) AS (SELECT $1 UNION ALL SELECT i + 1 FROM s WHERE i < $2)
    INSERT INTO metrics(name, step, value, time)
    SELECT 'loss', i, CASE WHEN i = 40000 THEN 777 ELSE 2 - i / 100000.0 END, 1704412800 + i FROM s"
}
log_steps 1 50000
# The rightmost step label under the chart: the plot is 75 columns wide at this size and the
# last label that fits stands over column 68, so 50,000 steps end in a label of about 45,300.
last_step() {
  local s
  s=$(screen | grep -A1 '└─' | tail -1 | sed 's/.*│ │//' | grep -oE '[0-9]+' | tail -1) || true
  echo "${s:-0}"
}
wait_last_step() {  # minimum
  local i
  for ((i = 0; i < 600; i++)); do
    (( $(last_step) >= $1 )) && return 0
    sleep 0.1
  done
  fail "the last step label stays at $(last_step) (wanted at least $1)"
}
start_ui "$work/config"
wait_for '> +○ long-run' "the long run"
wait_for ' 777\.00│' "the spike at the top of the y axis"
wait_last_step 45000
log_steps 50001 60000
wait_last_step 54000

echo "tui.sh: ok"
