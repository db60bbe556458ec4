# Sourced by the benchmark scripts: ensures the real-sized log directories exist in
# $data (runs: 200 runs x 10 metrics x 5,000 samples; big: one 1,000,000-sample run),
# generated once with $demo (about half a minute) and kept; delete $data to regenerate.
# Returns non-zero when generation failed.
benchFixture() {
  local data=$1 demo=$2 who=$3
  [[ -f "$data/.complete" ]] && return 0
  echo "$who: generating log directories in $data"
  rm -rf "$data" && mkdir -p "$data"
  "$demo" --out "$data/runs" --size bench-runs --now 1767225600 &&
    "$demo" --out "$data/big" --size bench-big --now 1767225600 &&
    touch "$data/.complete"
}
