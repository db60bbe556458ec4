#!/usr/bin/env bash
# Terminal browser benchmarks: frame cost (Google Benchmark) and the idle CPU use of a real
# `ovk tui` in tmux. Reports only; never fails.
set -uo pipefail
build=${1:?usage: bench/tui/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)

if [[ -x "$build/bench/tui/tui_bench" ]]; then
  "$build/bench/tui/tui_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
else
  echo "bench/tui: tui_bench not built"
fi

ovk="$build/ovk"
if [[ ! -x "$ovk" ]] || ! command -v tmux >/dev/null || ! command -v sqlite3 >/dev/null; then
  echo "bench/tui: idle CPU skipped (needs $ovk, tmux, sqlite3)"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/ovk-tui-bench.XXXXXX")
sock="ovk-tui-bench-$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
# One completed run with a few hundred samples: nothing to refresh but the tick.
dir="$work/logs/proj/run"
mkdir -p "$dir"
printf '{"id":"55555555-5555-4555-8555-555555555555","name":"idle","project":"proj","status":"completed","started_at":"2024-01-01T00:00:00Z"}' >"$dir/meta.json"
sql="CREATE TABLE metrics(name TEXT, step INTEGER, value REAL, time REAL);"
for ((i = 0; i < 300; i++)); do sql+="INSERT INTO metrics VALUES('loss',$i,$((1000 - i)),$((1704067200 + i)));"; done
sqlite3 "$dir/run.db" "$sql"
tmux -L "$sock" new-session -d -s b -x 200 -y 60 "env XDG_CONFIG_HOME='$work' '$ovk' tui --logdir '$work/logs'"
pid=""
for ((i = 0; i < 100; i++)); do
  pid=$(pgrep -n -f "ovk tui --logdir $work/logs" || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
if [[ -z "$pid" ]]; then echo "bench/tui: ovk tui did not start"; exit 0; fi
sleep 3  # load chain done
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep 20
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" \
  'BEGIN { printf "bench/tui: idle CPU of ovk tui over %.1f s: %.2f%% of one core (%d ticks)\n", b - a, 100 * t / hz / (b - a), t }'
exit 0
