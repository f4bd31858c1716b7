#!/usr/bin/env bash
# A query tab running a SELECT of 1,000,000 rows x 10 mixed columns into its
# grid, until the row label shows "N rows", against the command-line clients
# writing the same rows to /dev/null: the sqlite3 shell on an SQLite file and
# psql on the PostgreSQL test server (started here unless VDX_PG_HOST is set).
# Then the grid's Sum over one column of all rows against SELECT SUM.
# Reports wall time and peak memory, the raw size of the values (8 bytes per
# number, the UTF-8 bytes of each text, nothing for NULL), the cost of reading
# a cell at the top and at the bottom of the grid and of repainting it there.
# Targets: at most 3x the client's time, memory near the raw size, cells and
# repaints as cheap at the bottom as at the top.
#   bench/bench_grid.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
bash "$root/scripts/deps.sh"

build=${VDX_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF \
      -DVDX_BUILD_BENCH=ON >/dev/null
work=$(mktemp -d)
cmake --build "$build" --target bench_grid >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }

servers=
cleanup() {
  [ -n "$servers" ] && bash "$root/scripts/test-servers.sh" stop "$servers"
  rm -rf "$work"
}
trap cleanup EXIT
# The connection keeps its coding key in the data folder: a private one.
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen

columns="id, qty, price, ratio, code, name, note, day, flag, extra"
select="SELECT $columns FROM t"
sum="SELECT SUM(price) FROM t"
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
raw=$(sqlite3 "$db" "SELECT 8 * 5 * COUNT(*) + SUM(length(CAST(code AS BLOB))) + SUM(length(CAST(name AS BLOB)))
                      + IFNULL(SUM(length(CAST(note AS BLOB))), 0) + SUM(length(CAST(day AS BLOB)))
                      + IFNULL(SUM(length(CAST(extra AS BLOB))), 0) FROM t")

measure() { # command... -> "seconds kilobytes"; the command's output stays in $work/out
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}
value() { sed -n "s/^$1 //p" "$work/out"; }
report() { # name ref_s ref_kb our_s our_kb ours_out
  awk -v n="$1" -v rs="$2" -v rk="$3" -v os="$4" -v ok="$5" -v raw="$raw" 'BEGIN {
    printf "%s\n", n
    printf "  client to /dev/null: %6.2f s  peak %7.1f MiB\n", rs, rk / 1024
    printf "  query tab to N rows: %6.2f s  peak %7.1f MiB\n", os, ok / 1024
    printf "  raw size of values:  %6.1f MiB\n", raw / 1048576
    printf "  time ratio:          %.2f (target <= 3)\n", (rs > 0 ? os / rs : 0)
    printf "  memory:              %.2f x the raw size\n", ok * 1024 / raw
  }'
  printf '  in the tab: %s after %s ms; a cell %s ns at the top, %s ns at the bottom; repaint %s ms at the top, %s ms at the bottom\n' \
    "$(value label)" "$(value execute_ms)" "$(value cells_top_ns)" "$(value cells_bottom_ns)" \
    "$(value paint_top_ms)" "$(value paint_bottom_ms)"
}
sum_report() { # name ref_seconds ref_sum
  printf '  Sum of price: grid menu %s ms (%s), SELECT SUM %.0f ms (%s)\n' "$(value sum_ms)" "$(value sum)" \
    "$(awk -v s="$2" 'BEGIN { print s * 1000 }')" "$3"
}
now() { date +%s.%N; }

# --- SQLite ---------------------------------------------------------------------
sqlite3 "$db" "$select" >/dev/null # file cache warm for both
read -r ref_s ref_kb < <(measure sqlite3 "$db" "$select")
t0=$(now); ref_sum=$(sqlite3 "$db" "$sum"); t1=$(now)
read -r our_s our_kb < <(measure "$build/bench/bench_grid" sqlite "$db" "$select" price)
report "SQLite, $rows rows x 10 columns" "$ref_s" "$ref_kb" "$our_s" "$our_kb"
sum_report "SQLite" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" "$ref_sum"

# --- PostgreSQL -------------------------------------------------------------------
if [ -z "${VDX_PG_HOST:-}" ]; then
  servers=$(bash "$root/scripts/test-servers.sh" start)
  # shellcheck disable=SC1091
  source "$servers/env"
fi
export PGPASSWORD=$VDX_PG_PASSWORD
pg=(psql -h "$VDX_PG_HOST" -p "$VDX_PG_PORT" -U "$VDX_PG_USER" -d "$VDX_PG_DATABASE" -v ON_ERROR_STOP=1 -qAt)
"${pg[@]}" <<SQL
DROP TABLE IF EXISTS t;
CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, price DOUBLE PRECISION, ratio DOUBLE PRECISION, code TEXT,
                name TEXT, note TEXT, day TEXT, flag INTEGER, extra TEXT);
INSERT INTO t SELECT x, x % 1000, x * 0.25, 1.0 / x, 'C' || lpad((x % 100000)::text, 6, '0'),
       'customer ' || (x % 5000), CASE WHEN x % 3 = 0 THEN NULL ELSE 'note number ' || x END,
       to_char(date '2000-01-01' + (x % 9000), 'YYYY-MM-DD'), x % 2,
       CASE WHEN x % 10 = 0 THEN 'é' || upper(to_hex(x)) ELSE NULL END
FROM generate_series(1, $rows) AS x;
ANALYZE t;
SQL
"${pg[@]}" -c "$select" >/dev/null
read -r ref_s ref_kb < <(measure "${pg[@]}" -c "$select")
t0=$(now); ref_sum=$("${pg[@]}" -c "$sum"); t1=$(now)
read -r our_s our_kb < <(measure "$build/bench/bench_grid" postgresql "$VDX_PG_HOST" "$VDX_PG_PORT" \
  "$VDX_PG_DATABASE" "$VDX_PG_USER" "$VDX_PG_PASSWORD" "$select" price)
report "PostgreSQL, $rows rows x 10 columns" "$ref_s" "$ref_kb" "$our_s" "$our_kb"
sum_report "PostgreSQL" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" "$ref_sum"
"${pg[@]}" -c "DROP TABLE t"
