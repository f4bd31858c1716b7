#!/usr/bin/env bash
# Connection files against Python's json module on the same data, whole
# process against whole process (bench/lib.sh: pairs run alternately, min and
# median of times and ratios, peak memory):
#   1. read one file whose query tab holds N history items with S MB of SQL
#      in all, for N/S = 2500/5, 5000/10 and 10000/20 (linear when the times
#      grow with the size); reference: json.load of the same data as JSON.
#      Peak memory is also given against the size of the connection file.
#   2. read the 10000/20 file and write it back; reference: json.load and
#      json.dump of the JSON file. The copy must hold the file's bytes, and
#      peak memory is given against the file's size.
#   3. read 1,000 connection files of about 30 KB each, as the connection
#      list does; reference: json.load of the 1,000 equivalent JSON files.
# Timed runs only read, on both sides; what each side read (history items and
# characters of SQL) is compared in runs of their own.
# Runs the release build in build-bench, or the build VDX_BENCH_BUILD_DIR names as it is (bench/lib.sh).
# Python is the system's (/usr/bin/python3, or BENCH_PYTHON).
#   BENCH_RUNS=7 BENCH_CORES=0-3 bench/bench_connection_file.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

bench_build "$root" bench_connection_file
BIN=$build/bench/bench_connection_file

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export XDG_CONFIG_HOME=$W/config

# json.load of each file named; with --digest first, also what was read.
cat >"$W/load.py" <<'PY'
import json, sys
digest = sys.argv[1] == "--digest"
items = chars = 0
for name in sys.argv[2 if digest else 1:]:
    with open(name, encoding="utf-8") as f:
        data = json.load(f)
    if digest:
        for tab in data["Tabs"]:
            for item in tab["History"]:
                items += 1
                chars += sum(len(line) for line in item["SQL"])
if digest:
    print("items=%d chars=%d" % (items, chars))
PY
# Both sides must have read the same items and text: a run of each with the
# digest, apart from the timed runs, which only read.
same_read() { # what, JSON files..., --, our command...
  local what=$1 ref_out our_out
  shift
  local -a refc=() ourc=()
  while [ "$1" != -- ]; do refc+=("$1"); shift; done
  shift
  ourc=("$@")
  ref_out=$("$BENCH_PYTHON" "$W/load.py" --digest "${refc[@]}")
  our_out=$("${ourc[@]}" --digest | grep '^items=')
  bench_same "$what" "$ref_out" "$our_out"
}
cat >"$W/copy.py" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    data = json.load(f)
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False)
PY

for spec in 2500:5 5000:10 10000:20; do
  items=${spec%:*} mb=${spec#*:}
  "$BIN" write "$W/big$items.vdxc" "$items" "$mb" "$W/big$items.json" >/dev/null
  bytes=$(stat -c %s "$W/big$items.vdxc")
  ref=("$BENCH_PYTHON" "$W/load.py" "$W/big$items.json")
  ours=("$BIN" read "$W/big$items.vdxc")
  same_read "read $items items" "$W/big$items.json" -- "${ours[@]}"
  # The raw size here is the size of the connection file.
  bench_pair "read $items items / $mb MB of SQL (file $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MB): json.load" \
    "$BENCH_RUNS" ref ours "$bytes" "<= 1, peak <= 3x the file"
done

ref=("$BENCH_PYTHON" "$W/copy.py" "$W/big10000.json" "$W/out.json")
ours=("$BIN" copy "$W/big10000.vdxc" "$W/out.vdxc")
bytes=$(stat -c %s "$W/big10000.vdxc")
bench_pair "read and write back 10000 items: json.load + json.dump" "$BENCH_RUNS" ref ours "$bytes" \
  "<= 1, peak <= 2x the file"
same_read "the copy" "$W/out.json" -- "$BIN" read "$W/out.vdxc"
# What was read is written back as it was: the same bytes.
cmp -s "$W/big10000.vdxc" "$W/out.vdxc" || { echo "the copy differs from the file it was read from" >&2; exit 1; }

"$BIN" makelist "$W/list" 1000 19 # SQL for files of about 30 KB
ref=("$BENCH_PYTHON" "$W/load.py" "$W"/list/json/*.json)
ours=("$BIN" list "$W/list")
same_read "the list" "$W"/list/json/*.json -- "${ours[@]}"
bench_pair "list 1000 connection files of about 30 KB: json.load of each" "$BENCH_RUNS" ref ours
