#!/usr/bin/env bash
# Import loop against SQLite's own set-based copy, on the same files:
#   1. append 1,000,000 rows into an empty table
#      reference: ATTACH + INSERT INTO ... SELECT (SQLite copies the stored
#      records of identical tables without decoding them); also shown against
#      INSERT ... SELECT ... WHERE true, which makes SQLite decode and insert
#      row by row as any other source would need
#   2. OVERWRITE 100,000 rows (key id; half of them exist) into a table of 1,000,000 rows
#      reference: ATTACH + INSERT INTO ... SELECT ... ON CONFLICT(id) DO UPDATE
# Builds a release build in build-bench (no sanitizers) and prints rows per
# second of both and their ratio (reference / ours: how many times slower).
#   bench/bench_import.sh [--unidirectional]
set -euo pipefail
cd "$(dirname "$0")/.."
EXTRA=${1:-}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_import >/dev/null
BIN=build-bench/bench/bench_import

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
SCHEMA="(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)"

sqlite3 "$W/src.db" <<SQL
CREATE TABLE src $SCHEMA;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000)
INSERT INTO src SELECT x, 'name ' || x, x % 1000, x * 0.25 FROM c;
CREATE TABLE upd $SCHEMA;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000)
INSERT INTO upd SELECT x * 20, 'changed ' || x, x % 7, x * 0.5 FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000)
INSERT INTO upd SELECT 1000000 + x, 'new ' || x, x % 7, x * 0.5 FROM c;
SQL
sqlite3 "$W/empty.db" "CREATE TABLE dst $SCHEMA;"
cp "$W/src.db" "$W/full.db"
sqlite3 "$W/full.db" "ALTER TABLE src RENAME TO dst; DROP TABLE upd;"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

reference() { # file, sql
  local t0 t1
  t0=$(now)
  sqlite3 "$1" "ATTACH '$W/src.db' AS s; $2"
  t1=$(now)
  seconds "$t0" "$t1"
}

ours() { # mode, source table, dest file; prints "seconds source_seconds"
  "$BIN" "$1" "$W/src.db" "$2" "$3" dst $EXTRA | sed -n 's/.* seconds=\([0-9.]*\) .* source_seconds=\([0-9.]*\) .*/\1 \2/p'
}

report() { # name, rows, reference seconds, "our seconds, source seconds"
  set -- "$1" "$2" "$3" $4
  awk -v n="$1" -v r="$2" -v a="$3" -v b="$4" -v s="$5" 'BEGIN {
    printf "%-30s %8d rows  reference %6.3f s (%8.0f rows/s)  import %6.3f s (%8.0f rows/s; source %.3f s)  ratio %.2fx\n",
           n, r, a, r / a, b, r / b, s, b / a }'
}

cp "$W/empty.db" "$W/a.db"
ref_append=$(reference "$W/a.db" "INSERT INTO dst SELECT * FROM s.src;")
cp "$W/empty.db" "$W/a2.db"
ref_append_rows=$(reference "$W/a2.db" "INSERT INTO dst SELECT * FROM s.src WHERE true;")
cp "$W/empty.db" "$W/b.db"
our_append=$(ours append src "$W/b.db")
diff <(sqlite3 "$W/a.db" 'SELECT * FROM dst ORDER BY id') <(sqlite3 "$W/b.db" 'SELECT * FROM dst ORDER BY id') >/dev/null \
  || { echo "append differs from the reference" >&2; exit 1; }

cp "$W/full.db" "$W/c.db"
ref_over=$(reference "$W/c.db" "INSERT INTO dst SELECT * FROM s.upd WHERE true ON CONFLICT(id) DO UPDATE SET name = excluded.name, qty = excluded.qty, price = excluded.price;")
cp "$W/full.db" "$W/d.db"
our_over=$(ours overwrite upd "$W/d.db")
[ "$(sqlite3 "$W/d.db" 'SELECT count(*) FROM dst')" = 1050000 ] || { echo "overwrite miscounted" >&2; exit 1; }
diff <(sqlite3 "$W/c.db" 'SELECT * FROM dst ORDER BY id') <(sqlite3 "$W/d.db" 'SELECT * FROM dst ORDER BY id') >/dev/null \
  || { echo "overwrite differs from the reference" >&2; exit 1; }

report append 1000000 "$ref_append" "$our_append"
report "append (row by row reference)" 1000000 "$ref_append_rows" "$our_append"
report overwrite 100000 "$ref_over" "$our_over"
