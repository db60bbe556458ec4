#!/usr/bin/env bash
# ovk on log directories far beyond a demo, each figure beside a floor measured in the same
# run (the sqlite3 tool, find and cat doing the least equivalent work):
#   1. the whole-run min/max series at 1,000 points of a 20,000,000-sample metric through
#      `ovk serve`: cold (fresh server, empty cache folder), warm, and after 10,000 rows were
#      appended; the answer must hold the spike at step 15,000,000 and the newest step;
#   2. the server's peak resident memory (VmHWM) through those requests;
#   3. the run list of a 20,000-run project, filtered by a config value and sorted by the
#      latest loss, 50 runs: cold and warm;
#   4. `ovk ls` of the same query: first, with the index cache (second run) and --no-cache,
#      at 20,000 runs, and its CPU time at 9,500 / 10,500 / 20,000 runs (is there a knee?);
#   5. a 2,000-metric run (2,000 x 1,000 samples, logged step by step): its run document,
#      latest values and summary, each on a fresh server, and warm;
#   6. the run document, latest values and summary of a 10,000-metric run (x 100 steps).
# A request answered 202 ("indexing") is repeated every 0.5 s; the figure is the time until
# its 200. A request or command gets 120 s ("> 120 s"). Medians of up to 3 tries (5 for warm
# requests); a case that took over 10 s is tried once. The floors are measured next to the
# executables, which take turns case by case. Never fails the build.
#
# Usage: bench/scale/run.sh BUILD_DIR [BEFORE_OVK]   (BEFORE_OVK: an older ovk, or its folder)
#   SCALE_DATA=DIR  keeps the generated log directories in DIR and reuses them (each project
#                   is generated once when missing: about 2 minutes, 2.2 GB in all); by
#                   default they go to a temporary folder removed at the end
#   SCALE_QUICK=1   BEFORE_OVK tries every case once and skips the 9,500- and 10,500-run ls
set -uo pipefail
build=$(cd "${1:?usage: bench/scale/run.sh BUILD_DIR [BEFORE_OVK]}" && pwd)
before=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in sqlite3 curl python3; do
  command -v "$tool" >/dev/null || { echo "bench/scale: $tool missing; skipped"; exit 0; }
done
[[ -x $build/ovk ]] || { echo "bench/scale: $build/ovk not built; skipped"; exit 0; }
[[ -n $before && -d $before ]] && before="$before/ovk"
[[ -z $before || (-f $before && -x $before) ]] || { echo "bench/scale: $before is not an executable; skipped"; exit 0; }

limit=120        # seconds a request or command may take
slow=10          # seconds above which a case is tried only once
tmp=$(mktemp -d)
data=${SCALE_DATA:-$tmp/data}
srv_pid=
cleanup() { stop_server; rm -rf "$tmp"; }
trap cleanup EXIT

# ---- figures of the generated data (generate.py holds the same numbers)
long_id=5ca1e001-0000-4000-8000-000000000001   # 20,000,000 samples of loss
spike_step=15000000
last_step=19999999
wide_id=5ca1e002-0000-4000-8000-000000000001   # 2,000 metrics x 1,000 steps
wide10k_id=5ca1e003-0000-4000-8000-000000000001 # 10,000 metrics x 100 steps
many_runs=20000
many_matching=13334                             # runs of `many` with config.lr < 0.01
many_query='filter=config.lr%20%3C%200.01&sort=-loss&limit=50'
ls_query=(--project many --filter 'config.lr < 0.01' --sort=-loss)

# ---- small helpers
now_ns() { date +%s%N; }
secs_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'; }
median() { sort -g | awk '{a[NR] = $1} END {if (NR) print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
is_slow() { awk -v s="$1" -v l="$slow" 'BEGIN {exit !(s > l)}'; }
# Seconds as a reader wants them; $limit or more is a time-out.
show() {
  awk -v s="$1" -v l="$limit" 'BEGIN {
    if (s == "") print "-"; else if (s !~ /^[0-9.]+$/) print s; else if (s >= l) printf "> %d s\n", l;
    else if (s < 1) printf "%.1f ms\n", s * 1000; else printf "%.2f s\n", s }'
}
free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
# ovk runs as `env "${ovk_env[@]}" OVK ...`: its cache, configuration and home inside the
# temporary folder.
ovk_env=(HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_CACHE_HOME="$tmp/cache")
empty_cache() { rm -rf "$tmp/cache" && mkdir -p "$tmp/cache" "$tmp/home"; }

# How many times a side tries a case (warm requests get a few more).
tries_for() {
  local side=$1 kind=${2:-}
  if [[ $side == before && ${SCALE_QUICK:-} == 1 ]]; then echo 1
  elif [[ $kind == warm ]]; then echo 5
  else echo 3; fi
}

# Prints the median seconds of up to N runs of a command that prints seconds; stops after
# the first when it was slow.
repeat() {
  local n=$1 v
  shift
  for _ in $(seq 1 "$n"); do
    v=$("$@")
    echo "$v"
    is_slow "$v" && break
  done | median
}

# Wall seconds of a command (its output discarded); $limit when it took too long, "error"
# when it failed.
wall() {
  local t=$(now_ns)
  timeout "$limit" "$@" >/dev/null 2>&1
  case $? in 0) secs_since "$t" ;; 124) echo "$limit" ;; *) echo error ;; esac
}

# "WALL CPU" seconds of a command (CPU: user + system of it and its children).
wall_cpu() {
  local TIMEFORMAT='%3R %3U %3S' out
  out=$( { time timeout "$limit" "$@" >/dev/null 2>&1; echo "status $?" >&2; } 2>&1)
  case $(awk '/^status/ {print $2}' <<<"$out") in
    0) awk '!/^status/ {print $1, $2 + $3}' <<<"$out" ;;
    124) echo "$limit $limit" ;;
    *) echo "error error" ;;
  esac
}

# ---- data
generate() {
  local project=$1 start
  [[ -f $data/$project/.complete ]] && return 0
  echo "bench/scale: generating $project in $data/$project"
  start=$(now_ns)
  rm -rf "${data:?}/$project" "$data/$project.partial" && mkdir -p "$data/$project.partial" &&
    python3 "$here/generate.py" "$data/$project.partial" "$project" &&
    mv "$data/$project.partial" "$data/$project" && touch "$data/$project/.complete" || return 1
  echo "bench/scale: $project generated in $((($(now_ns) - start) / 1000000000)) s, $(du -sh "$data/$project" | cut -f1)"
}

# A log directory holding the first N runs of `many`, hard-linked.
many_subset() {
  local n=$1 dir="$tmp/many-$1"
  mkdir -p "$dir/many"
  ls "$data/many/many" | head -n "$n" | sed "s|^|$data/many/many/|" | xargs cp -al -t "$dir/many/"
  echo "$dir"
}

# A copy of `long` whose 20M-sample run.db can take new rows; the rest hard-linked.
long_copy() {
  rm -rf "$tmp/long" && cp -al "$data/long" "$tmp/long" &&
    rm "$tmp/long/long/loss-20m/run.db" && cp "$data/long/long/loss-20m/run.db" "$tmp/long/long/loss-20m/"
}

# ---- the server
# Starts `ovk serve` on LOGDIR with an empty cache folder; sets srv_pid and srv_url. A port
# taken meanwhile by another program costs another try.
serve() {
  local ovk=$1 logdir=$2 port
  stop_server
  empty_cache
  for _ in 1 2 3; do
    port=$(free_port)
    env "${ovk_env[@]}" "$ovk" serve --logdir "$logdir" --host 127.0.0.1 --port "$port" >"$tmp/serve.log" 2>&1 &
    srv_pid=$!
    srv_url="http://127.0.0.1:$port"
    for _ in $(seq 1 300); do
      curl -s -m 1 -o /dev/null "$srv_url/health" && return 0
      kill -0 "$srv_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_server
  done
  echo "bench/scale: $ovk serve did not start:" >&2
  cat "$tmp/serve.log" >&2
  return 1
}
stop_server() {
  [[ -n $srv_pid ]] || return 0
  kill "$srv_pid" 2>/dev/null
  wait "$srv_pid" 2>/dev/null
  srv_pid=
}
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$srv_pid/status"; }

# Asks PATH of a fresh server on LOGDIR (empty cache) as many times as the side tries a case;
# sets `cold` to the median seconds and leaves the last server running, its answer in
# $tmp/body.
cold_fetch() {
  local side=$1 ovk=$2 logdir=$3 path=$4 times=()
  cold=
  for _ in $(seq 1 "$(tries_for "$side")"); do
    serve "$ovk" "$logdir" || return 1
    times+=("$(fetch "$path")")
    is_slow "${times[-1]}" && break
  done
  cold=$(printf '%s\n' "${times[@]}" | median)
}

# GET PATH into $tmp/body (headers in $tmp/head); prints the seconds until the 200 answer.
# A 202 ("indexing") is asked again every 0.5 s and counted from the first request on;
# $limit means no answer in time, "error CODE" another status.
fetch() {
  local url=$srv_url$1 start=$(now_ns) first=1 answer code secs left
  for _ in $(seq 1 $((limit * 2 + 1))); do
    left=$(awk -v s="$(secs_since "$start")" -v l="$limit" 'BEGIN {printf "%.1f", l - s}')
    awk -v l="$left" 'BEGIN {exit !(l > 0)}' || break
    answer=$(curl -s -o "$tmp/body" -D "$tmp/head" -m "$left" -w '%{http_code} %{time_total}' "$url")
    read -r code secs <<<"$answer"
    case $code in
      200) if ((first)); then echo "$secs"; else secs_since "$start"; fi; return 0 ;;
      202) first=0; sleep 0.5 ;;
      000) break ;;
      *) echo "error $code"; return 1 ;;
    esac
  done
  echo "$limit"
}
has_step() { grep -Eq "\"step\": ?$1[,} ]" "$tmp/body"; }
total_count() { awk 'tolower($1) == "x-total-count:" {print $2 + 0}' "$tmp/head"; }

# ---- results: a figure per side, beside the floor it is compared with
declare -A result    # result[side|figure] = seconds or text
declare -A floor_of  # floor_of[figure] = the name of its floor
declare -A floors    # floors[floor] = seconds, one a line (every measurement)
figures=()           # figure names in the order first measured
notes=()
# record SIDE FIGURE VALUE [FLOOR]: also printed at once, as the slow cases take minutes.
record() {
  local side=$1 figure=$2 value=$3 floor=${4:-}
  [[ -v "floor_of[$figure]" ]] || figures+=("$figure")
  floor_of[$figure]=$floor
  result[$side|$figure]=$value
  printf '  %-8s %s: %s\n' "$side" "$figure" "$(show "$value")"
}
record_floor() {
  floors[$1]+="$2"$'\n'
  printf '  %-8s %s: %s\n' floor "$1" "$(show "$2")"
}
note() {
  notes+=("$1")
  echo "  note: $1"
}
# 20000 -> 20,000
thousands() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }

# ---- 1 and 2: the 20M-sample series
series_floor() {
  local width=$((last_step + 1))
  wall sqlite3 -readonly "$tmp/long/long/loss-20m/run.db" \
    "SELECT step * 499 / $width AS bucket, MIN(value), MAX(value) FROM metrics WHERE name = 'loss' GROUP BY bucket"
}
append_rows() {
  sqlite3 "$tmp/long/long/loss-20m/run.db" "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000)
    INSERT INTO metrics (name, step, value, time) SELECT 'loss', $last_step + i, 0.01, 1767425600 + i * 0.01 FROM c;"
}
series_case() {
  local side=$1 ovk=$2 path="/api/v1/runs/$long_id/metrics/loss?downsample=minmax&max_points=1000" v
  local floor="sqlite3 min/max buckets of 20M rows"
  long_copy || { note "$side: copying long failed"; return; }
  record_floor "$floor" "$(repeat 1 series_floor)"
  cold_fetch "$side" "$ovk" "$tmp/long" "$path" || return
  has_step "$spike_step" || note "$side: the cold series lacks the spike at step $spike_step"
  record "$side" "series 20M: cold" "$cold" "$floor"
  record "$side" "series 20M: warm" "$(repeat "$(tries_for "$side" warm)" fetch "$path")" "$floor"
  append_rows
  v=$(fetch "$path")
  record "$side" "series 20M: after 10,000 appended rows" "$v" "$floor"
  has_step "$spike_step" || note "$side: the series after the append lacks the spike at step $spike_step"
  has_step $((last_step + 10000)) || note "$side: the series after the append lacks the newest step $((last_step + 10000))"
  record "$side" "serve peak memory (VmHWM) through the series" "$(($(peak_kb) / 1024)) MB"
  stop_server
}

# ---- 3 and 4: the runs of `many`
# The least a search of LOGDIR/many must do: read every meta.json and config.json and
# aggregate each metric of every run.db (latest, min, max, count) in one sqlite3 process.
# Prints "WALL CPU" seconds; the statements are written beforehand into OUT.
scan_script() {
  local logdir=$1 out=$2 db
  {
    echo ".output /dev/null"
    for db in "$logdir"/many/*/run.db; do
      echo ".open --readonly '$db'"
      echo "SELECT name, MIN(value), MAX(value), COUNT(*), value, MAX(step) FROM metrics GROUP BY name;"
    done
  } >"$out"
}
scan_floor() {
  local logdir=$1 script="$tmp/scan-${1##*/}.sql"
  [[ -f $script ]] || scan_script "$logdir" "$script"
  wall_cpu sh -c 'find "$1" -name "*.json" -exec cat {} + >/dev/null && sqlite3 <"$2"' sh "$logdir/many" "$script"
}
runlist_case() {
  local side=$1 ovk=$2 path="/api/v1/projects/many/runs?$many_query" total scan
  local floor="find+cat+sqlite3 of 20,000 runs"
  scan=$(scan_floor "$data/many")
  record_floor "$floor" "${scan%% *}"
  cold_fetch "$side" "$ovk" "$data/many" "$path" || return
  total=$(total_count)
  [[ $total == "$many_matching" ]] || note "$side: the run list counted ${total:-no} matching runs, not $many_matching"
  record "$side" "run list of 20,000 runs: cold" "$cold" "$floor"
  record "$side" "run list of 20,000 runs: warm" "$(repeat "$(tries_for "$side" warm)" fetch "$path")" "$floor"
  stop_server
}

# Median "WALL CPU" of tries of one ls command.
ls_tries() {
  local n=$1 out
  shift
  out=$(for _ in $(seq 1 "$n"); do
    local v=$(wall_cpu env "${ovk_env[@]}" "$@")
    echo "$v"
    is_slow "${v%% *}" && break
  done)
  echo "$(cut -d' ' -f1 <<<"$out" | median) $(cut -d' ' -f2 <<<"$out" | median)"
}
ls_case() {
  local side=$1 ovk=$2 runs=$3 logdir=$4 tries first cached fresh
  tries=$(tries_for "$side")
  empty_cache
  first=$(ls_tries 1 "$ovk" ls --logdir "$logdir" "${ls_query[@]}")
  cached=$(ls_tries "$tries" "$ovk" ls --logdir "$logdir" "${ls_query[@]}")
  fresh=$(ls_tries "$tries" "$ovk" ls --logdir "$logdir" "${ls_query[@]}" --no-cache)
  local n=$(thousands "$runs")
  if ((runs == many_runs)); then
    record "$side" "ls $n runs: first (fills the cache)" "${first%% *}" "find+cat+sqlite3 of $n runs"
    record "$side" "ls $n runs: cache warm" "${cached%% *}" "find+cat+sqlite3 of $n runs"
    record "$side" "ls $n runs: --no-cache" "${fresh%% *}" "find+cat+sqlite3 of $n runs"
  fi
  record "$side" "ls $n runs, CPU: cache warm" "${cached#* }" "find+cat+sqlite3 of $n runs, CPU"
  record "$side" "ls $n runs, CPU: --no-cache" "${fresh#* }" "find+cat+sqlite3 of $n runs, CPU"
}
ls_floor() {
  local n=$(thousands "$1") logdir=$2 scan
  scan=$(scan_floor "$logdir")
  record_floor "find+cat+sqlite3 of $n runs" "${scan%% *}"
  record_floor "find+cat+sqlite3 of $n runs, CPU" "${scan#* }"
}

# ---- 5 and 6: one wide run
wide_floor() {
  local db=$1 sql=$2 t=$(now_ns)
  [[ $3 == run ]] && cat "$(dirname "$db")"/*.json >/dev/null
  sqlite3 -readonly "$db" "$sql" >/dev/null || { echo error; return; }
  secs_since "$t"
}
wide_case() {
  local side=$1 ovk=$2 label=$3 logdir=$4 id=$5 what path
  for what in run latest summary; do
    case $what in
      run) path="/api/v1/runs/$id" ;;
      *) path="/api/v1/runs/$id/metrics/$what" ;;
    esac
    cold_fetch "$side" "$ovk" "$logdir" "$path" || return
    record "$side" "$label: $what, fresh server" "$cold" "$label: sqlite3 $what"
    record "$side" "$label: $what, warm" "$(repeat "$(tries_for "$side" warm)" fetch "$path")" "$label: sqlite3 $what"
    stop_server
  done
}
wide_floors() {
  local label=$1 db=$2
  local latest="SELECT name, value, MAX(step) FROM metrics GROUP BY name"
  local summary="SELECT name, COUNT(*), MIN(value), MAX(value), AVG(value), MIN(step), MAX(step) FROM metrics GROUP BY name"
  record_floor "$label: sqlite3 run" "$(repeat 3 wide_floor "$db" "$latest" run)"
  record_floor "$label: sqlite3 latest" "$(repeat 3 wide_floor "$db" "$latest" latest)"
  record_floor "$label: sqlite3 summary" "$(repeat 3 wide_floor "$db" "$summary" summary)"
}

# ---- the table
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b <= 0) print "-"; else if (a / b >= 1) printf "%.1fx\n", a / b;
    else printf "%.2gx\n", a / b }'
}
print_table() {
  local f cur flo
  local width=54
  printf "\n%-${width}s  %12s" "figure" "ovk"
  [[ -n $before ]] && printf "  %12s" "before"
  printf "  %12s  %9s  %s\n" "floor" "ovk/floor" "floor measured"
  for f in "${figures[@]}"; do
    cur=${result[current|$f]:-}
    flo=$(printf '%s' "${floors[${floor_of[$f]:-none}]:-}" | grep -v '^$' | median)
    printf "%-${width}s  %12s" "$f" "$(show "$cur")"
    [[ -n $before ]] && printf "  %12s" "$(show "${result[before|$f]:-}")"
    printf "  %12s  %9s  %s\n" "$(show "$flo")" "$(ratio "$cur" "$flo")" "${floor_of[$f]:--}"
  done
  local n
  for n in "${notes[@]}"; do echo "note: $n"; done
}

# ---- the run
sides=(current)
[[ -n $before ]] && sides+=(before)
binary_of() { [[ $1 == current ]] && echo "$build/ovk" || echo "$before"; }

started=$(now_ns)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ovk: $build/ovk ($("$build/ovk" --version 2>&1 | head -n 1))"
[[ -n $before ]] && echo "before: $before ($("$before" --version 2>&1 | head -n 1))"
for project in long wide wide10k many; do
  generate "$project" || { echo "bench/scale: generating $project failed; skipped"; exit 0; }
done
echo "data: $data ($(du -sh "$data" | cut -f1))"

for side in "${sides[@]}"; do series_case "$side" "$(binary_of "$side")"; done

for side in "${sides[@]}"; do runlist_case "$side" "$(binary_of "$side")"; done

for runs in 9500 10500 "$many_runs"; do
  if ((runs == many_runs)); then logdir="$data/many"; else logdir=$(many_subset "$runs"); fi
  for side in "${sides[@]}"; do
    [[ $side == before && ${SCALE_QUICK:-} == 1 && $runs != "$many_runs" ]] && continue
    ls_case "$side" "$(binary_of "$side")" "$runs" "$logdir"
  done
  ls_floor "$runs" "$logdir"
done

wide_floors "2,000-metric run" "$data/wide/wide/wide-2000/run.db"
for side in "${sides[@]}"; do
  wide_case "$side" "$(binary_of "$side")" "2,000-metric run" "$data/wide" "$wide_id"
done
wide_floors "10,000-metric run" "$data/wide10k/wide10k/wide-10000/run.db"
for side in "${sides[@]}"; do
  wide_case "$side" "$(binary_of "$side")" "10,000-metric run" "$data/wide10k" "$wide10k_id"
done

print_table
echo "bench/scale: $((($(now_ns) - started) / 60000000000)) min in all"
exit 0
