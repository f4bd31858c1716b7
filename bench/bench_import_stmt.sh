#!/usr/bin/env bash
# The IMPORT statement of a query tab copying 100,000 rows from one stored
# SQLite connection into another, in append, SKIP and OVERWRITE mode, against
# SQLite's own INSERT ... SELECT over an attached database on the same files:
#   append     INSERT INTO dst SELECT * FROM s.src WHERE true
#   SKIP       ... ON CONFLICT(id) DO NOTHING
#   OVERWRITE  ... ON CONFLICT(id) DO UPDATE SET name, qty, price
# (WHERE true makes SQLite decode and insert row by row, as any copy between
# two connections must.) The destination of SKIP and OVERWRITE holds 100,000
# rows, half of them with the source's keys. Both results are compared.
# Prints the seconds of both and their ratio (ours / reference).
#   bench/bench_import_stmt.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-100000}
bash "$root/scripts/deps.sh"

build=${VDX_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF \
      -DVDX_BUILD_BENCH=ON >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target bench_import_stmt >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen

schema="(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)"
half=$((rows / 2))
sqlite3 "$work/src.db" <<SQL
CREATE TABLE src $schema;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO src SELECT x, 'name ' || x, x % 1000, x * 0.25 FROM c;
SQL
sqlite3 "$work/empty.db" "CREATE TABLE dst $schema;"
sqlite3 "$work/half.db" <<SQL
CREATE TABLE dst $schema;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO dst SELECT x + $half, 'old ' || x, 0, 0 FROM c;
SQL

now() { date +%s.%N; }
reference() { # dest file, sql -> seconds
  local t0 t1
  t0=$(now)
  sqlite3 "$1" "ATTACH '$work/src.db' AS s; $2"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
ours() { # dest file, mode -> seconds
  "$build/bench/bench_import_stmt" "$work/src.db" "$1" "$2" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  grep -q "rows affected by last query" "$work/out" || { cat "$work/out" >&2; exit 1; }
  awk '/^ms / { printf "%.3f", $2 / 1000 }' "$work/out"
}
run() { # name, start file, reference sql, mode
  cp "$work/$2" "$work/ref.db"
  cp "$work/$2" "$work/ours.db"
  local r o
  r=$(reference "$work/ref.db" "$3")
  o=$(ours "$work/ours.db" "$4")
  diff <(sqlite3 "$work/ref.db" 'SELECT * FROM dst ORDER BY id') <(sqlite3 "$work/ours.db" 'SELECT * FROM dst ORDER BY id') \
    >/dev/null || { echo "$1: the result differs from the reference" >&2; exit 1; }
  awk -v n="$1" -v rows="$rows" -v r="$r" -v o="$o" -v msg="$(sed -n 's/^message \(.*rows affected.*\)/\1/p' "$work/out")" 'BEGIN {
    printf "%-10s %7d rows  INSERT ... SELECT %6.3f s  IMPORT %6.3f s  ratio %.2fx  (%s)\n", n, rows, r, o, o / r, msg }'
}
cols="name = excluded.name, qty = excluded.qty, price = excluded.price"
run append empty.db "INSERT INTO dst SELECT * FROM s.src WHERE true;" append
run SKIP half.db "INSERT INTO dst SELECT * FROM s.src WHERE true ON CONFLICT(id) DO NOTHING;" skip
run OVERWRITE half.db "INSERT INTO dst SELECT * FROM s.src WHERE true ON CONFLICT(id) DO UPDATE SET $cols;" overwrite
