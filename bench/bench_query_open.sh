#!/usr/bin/env bash
# Opening a query of 1,000,000 rows x 10 mixed columns from an SQLite file and
# reaching its end, against the sqlite3 shell writing the same SELECT to
# /dev/null. Reports wall time and peak memory of both, and the raw size of
# the values (8 bytes per number, the UTF-8 bytes of each text, nothing for
# NULL). Targets: at most 2x the shell's time; peak memory at most 2x the raw
# size of the values.
#   bench/bench_query_open.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
bash "$root/scripts/deps.sh"

build=${VDX_BENCH_BUILD_DIR:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF \
      -DVDX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_query_open >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/bench.sqlite
sqlite3 "$db" <<SQL
CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, price REAL, ratio REAL, code TEXT,
                name TEXT, note TEXT, day TEXT, flag INTEGER, extra TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO t SELECT x, x % 1000, x * 0.25, 1.0 / x, printf('C%06d', x % 100000),
       'customer ' || (x % 5000), CASE WHEN x % 3 = 0 THEN NULL ELSE 'note number ' || x END,
       date('2000-01-01', '+' || (x % 9000) || ' days'), x % 2,
       CASE WHEN x % 10 = 0 THEN 'é' || hex(x) ELSE NULL END
FROM c;
SQL
select="SELECT id, qty, price, ratio, code, name, note, day, flag, extra FROM t"
raw=$(sqlite3 "$db" "SELECT 8 * 5 * COUNT(*) + SUM(length(CAST(code AS BLOB))) + SUM(length(CAST(name AS BLOB)))
                      + IFNULL(SUM(length(CAST(note AS BLOB))), 0) + SUM(length(CAST(day AS BLOB)))
                      + IFNULL(SUM(length(CAST(extra AS BLOB))), 0) FROM t")

measure() { # command... -> "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err"; exit 1; }
  cat "$work/time"
}
# Warm the file cache so both read it from memory.
sqlite3 "$db" "$select" >/dev/null
read -r ref_s ref_kb < <(measure sqlite3 "$db" "$select")
read -r our_s our_kb < <(measure "$build/bench/bench_query_open" "$db" "$select")
cat "$work/out"
raw_mb=$(awk -v b="$raw" 'BEGIN { printf "%.1f", b / 1048576 }')
awk -v rs="$ref_s" -v os="$our_s" -v rk="$ref_kb" -v ok="$our_kb" -v raw="$raw" -v rawmb="$raw_mb" 'BEGIN {
  printf "sqlite3 shell:      %6.2f s  peak %7.1f MiB\n", rs, rk / 1024
  printf "dataset:            %6.2f s  peak %7.1f MiB\n", os, ok / 1024
  printf "raw size of values: %s MiB\n", rawmb
  printf "time ratio:         %.2f (target <= 2)\n", (rs > 0 ? os / rs : 0)
  printf "memory ratio:       %.2f of the raw size (target <= 2)\n", ok * 1024 / raw
}'
