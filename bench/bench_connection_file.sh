#!/usr/bin/env bash
# Connection files against Python's json module on the same data:
#   1. write and read one file whose query tab holds N history items with S MB
#      of SQL in all, for N/S = 2500/5, 5000/10 and 10000/20: linear when the
#      seconds per MB stay flat. Reference: json.dump and json.load of the same
#      data as a JSON file.
#   2. read 1,000 connection files of about 30 KB each into file objects, as
#      the connection list does. Reference: json.load of the 1,000 equivalent
#      JSON files.
# Builds a release build in build-bench (no sanitizers) and prints seconds and
# ratios (ours / reference: how many times slower).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_connection_file >/dev/null
BIN=build-bench/bench/bench_connection_file

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export XDG_CONFIG_HOME=$W/config

seconds_of() { sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

py_dump() {
  python3 - "$1" "$2" <<'PY'
import json, sys, time
data = json.load(open(sys.argv[1], encoding="utf-8"))
t = time.perf_counter()
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False)
print("%.3f" % (time.perf_counter() - t))
PY
}
py_load() {
  python3 - "$@" <<'PY'
import json, sys, time
t = time.perf_counter()
for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as f:
        json.load(f)
print("%.3f" % (time.perf_counter() - t))
PY
}

printf "%-22s %9s %9s %9s %9s %9s %9s %9s\n" "items / MB of SQL" "file MB" "write s" "read s" "s per MB" \
  "json w s" "w ratio" "r ratio"
for spec in 2500:5 5000:10 10000:20; do
  items=${spec%:*} mb=${spec#*:}
  out=$("$BIN" write "$W/big.vdxc" "$items" "$mb" "$W/big.json")
  write=$(echo "$out" | seconds_of)
  bytes=$(echo "$out" | sed -n 's/.*bytes=\([0-9]*\).*/\1/p')
  read=$("$BIN" read "$W/big.vdxc" | seconds_of)
  jw=$(py_dump "$W/big.json" "$W/out.json")
  jr=$(py_load "$W/big.json")
  filemb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
  permb=$(awk -v r="$read" -v w="$write" -v b="$bytes" 'BEGIN { printf "%.4f", (r + w) / (b / 1048576) }')
  printf "%-22s %9s %9s %9s %9s %9s %9s %9s\n" "$items / $mb" "$filemb" "$write" "$read" "$permb" "$jw" \
    "$(ratio "$write" "$jw")" "$(ratio "$read" "$jr")"
done

"$BIN" makelist "$W/list" 1000 19 # SQL for files of about 30 KB
list=$("$BIN" list "$W/list" | seconds_of)
jl=$(py_load "$W"/list/json/*.json)
size=$(du -sk --exclude=json "$W/list" | cut -f1)
echo
echo "listing 1000 connection files ($size KB): ${list} s; json.load of the same: ${jl} s; ratio $(ratio "$list" "$jl")"
