#!/usr/bin/env bash
# The IMPORT statement of a query tab copying rows from one stored SQLite
# connection into another, against SQLite's own INSERT ... SELECT over an
# attached database on the same files:
#   append     1,000,000 rows (APPEND_ROWS) into an empty table;
#              INSERT INTO dst SELECT * FROM s.src
#   SKIP       100,000 rows (ROWS) ... ON CONFLICT(id) DO NOTHING
#   OVERWRITE  100,000 rows ... ON CONFLICT(id) DO UPDATE SET name, qty, price
# (WHERE true in SKIP and OVERWRITE makes SQLite's parser accept ON
# CONFLICT after a SELECT.) The destination of SKIP and OVERWRITE holds ROWS
# rows, half of them with the source's keys. Whole process against whole
# process (the sqlite3 shell against the bench program), ROUNDS rounds
# alternating which goes first; both results are compared. Prints the median
# seconds of both and the min and median of the ratios ours / reference.
#   bench/bench_import_stmt.sh [ROWS] [APPEND_ROWS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-100000}
append_rows=${2:-1000000}
rounds=${3:-5}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3
bench_build "$root" bench_import_stmt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen

schema="(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)"
half=$((rows / 2))
sqlite3 "$work/big.db" <<SQL
CREATE TABLE src $schema;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $append_rows)
INSERT INTO src SELECT x, 'name ' || x, x % 1000, x * 0.25 FROM c;
SQL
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
timed() { # command... -> seconds
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
reference() { sqlite3 "$1" "ATTACH '$2' AS s; $3"; } # dest file, source file, sql
ours() { # dest file, source file, mode
  "$build/bench/bench_import_stmt" "$2" "$1" "$3" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  grep -q "rows affected by last query" "$work/out" || { cat "$work/out" >&2; exit 1; }
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run() { # name, rows, source file, start file, reference sql, mode
  local name=$1 n=$2 src=$3 start=$4 sql=$5 mode=$6 r o
  : >"$work/ref.t"; : >"$work/ours.t"; : >"$work/ratio.t"
  for round in $(seq 1 "$rounds"); do
    cp "$work/$start" "$work/ref.db"
    cp "$work/$start" "$work/ours.db"
    if [ $((round % 2)) -eq 1 ]; then
      r=$(timed reference "$work/ref.db" "$work/$src" "$sql"); o=$(timed ours "$work/ours.db" "$work/$src" "$mode")
    else
      o=$(timed ours "$work/ours.db" "$work/$src" "$mode"); r=$(timed reference "$work/ref.db" "$work/$src" "$sql")
    fi
    diff <(sqlite3 "$work/ref.db" 'SELECT * FROM dst ORDER BY id') <(sqlite3 "$work/ours.db" 'SELECT * FROM dst ORDER BY id') \
      >/dev/null || { echo "$name: the result differs from the reference" >&2; exit 1; }
    echo "$r" >>"$work/ref.t"; echo "$o" >>"$work/ours.t"
    awk -v a="$o" -v b="$r" 'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio.t"
  done
  printf "%-10s %8d rows  INSERT ... SELECT %6.3f s  IMPORT %6.3f s  ratio min %.2fx median %.2fx  (%s)\n" \
    "$name" "$n" "$(median <"$work/ref.t")" "$(median <"$work/ours.t")" "$(sort -g "$work/ratio.t" | head -n 1)" \
    "$(median <"$work/ratio.t")" "$(sed -n 's/^message \(.*rows affected.*\)/\1/p' "$work/out")"
}
cols="name = excluded.name, qty = excluded.qty, price = excluded.price"
run append "$append_rows" big.db empty.db "INSERT INTO dst SELECT * FROM s.src;" append
run SKIP "$rows" src.db half.db "INSERT INTO dst SELECT * FROM s.src WHERE true ON CONFLICT(id) DO NOTHING;" skip
run OVERWRITE "$rows" src.db half.db "INSERT INTO dst SELECT * FROM s.src WHERE true ON CONFLICT(id) DO UPDATE SET $cols;" overwrite
