#!/usr/bin/env bash
# Connection files against Python's json module on the same data, whole
# process against whole process (bench/lib.sh: pairs run alternately, min and
# median of times and ratios, peak memory):
#   1. read one file whose query tab holds N history items with S MB of SQL
#      in all, for N/S = 2500/5, 5000/10 and 10000/20 (linear when the times
#      grow with the size); reference: json.load of the same data as JSON.
#      Peak memory is also given against the size of the connection file.
#   2. read the 10000/20 file and write it back; reference: json.load and
#      json.dump of the JSON file.
#   3. read 1,000 connection files of about 30 KB each, as the connection
#      list does; reference: json.load of the 1,000 equivalent JSON files.
# Builds a release build in build-bench (no sanitizers).
#   BENCH_RUNS=5 bench/bench_connection_file.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_connection_file >/dev/null
BIN=$root/build-bench/bench/bench_connection_file

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export XDG_CONFIG_HOME=$W/config

cat >"$W/load.py" <<'PY'
import json, sys
for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as f:
        json.load(f)
PY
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
  ref=(python3 "$W/load.py" "$W/big$items.json")
  ours=("$BIN" read "$W/big$items.vdxc")
  # The raw size here is the size of the connection file.
  bench_pair "read $items items / $mb MB of SQL (file $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MB): json.load" \
    "$BENCH_RUNS" ref ours "$bytes" "<= 1, peak <= 3x the file"
done

ref=(python3 "$W/copy.py" "$W/big10000.json" "$W/out.json")
ours=("$BIN" copy "$W/big10000.vdxc" "$W/out.vdxc")
bench_pair "read and write back 10000 items: json.load + json.dump" "$BENCH_RUNS" ref ours

"$BIN" makelist "$W/list" 1000 19 # SQL for files of about 30 KB
ref=(python3 "$W/load.py" "$W"/list/json/*.json)
ours=("$BIN" list "$W/list")
bench_pair "list 1000 connection files of about 30 KB: json.load of each" "$BENCH_RUNS" ref ours
