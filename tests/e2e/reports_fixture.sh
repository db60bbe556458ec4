# The small hand-made log directory of the report checks (tests/e2e/cli_reports.sh and
# tests/windows/run.sh): sourced with $logs naming the folder to fill.
run() {  # run PROJECT DIR ID NAME STATUS STARTED
  mkdir -p "$logs/$1/$2"
  printf '{"id":"%s","name":"%s","project":"%s","status":"%s","started_at":"%s","tags":["a","b"]}' \
    "$3" "$4" "$1" "$5" "$6" >"$logs/$1/$2/meta.json"
}
run vision r1 3f2a0b1c-d4e5-46f7-8899-aabbccddeeff resnet-baseline completed 2024-03-05T07:08:09.5+02:00
run vision r2 11111111-2222-4333-8444-555555555555 "vit small" running 2024-03-06T10:00:00Z
run vision r3 22222222-2222-4333-8444-555555555555 no-start failed ""
run x q1 33333333-2222-4333-8444-555555555555 q completed 2023-01-01T00:00:00Z
touch -d '2024-01-01' "$logs/x/q1/meta.json"
printf '{"lr": 0.0001, "decay": 0.00001, "steps": 1000000, "opt": {"b": 1, "a": "adam"}, "aug": [1, "x"], "none": null}' \
  >"$logs/vision/r1/config.json"
sqlite3 "$logs/vision/r1/run.db" <<'SQL'
CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);
INSERT INTO metrics VALUES ('loss', 0, 2.0, 1709615289), ('loss', 10, 0.5, 1709615299), ('loss', 5, 1.0, 1709615294),
  ('train/acc', 0, 0.25, 1709615289), ('train/acc', 10, 0.75, 1709615299);
SQL
