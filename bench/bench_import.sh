#!/usr/bin/env bash
# Import loop against SQLite's own set-based copy, on the same files, whole
# process against whole process (bench/lib.sh: pairs run alternately, min and
# median of times and ratios, peak memory), each run on a fresh copy of the
# destination:
#   1. append 1,000,000 rows into an empty table
#      reference: ATTACH + INSERT INTO ... SELECT (SQLite copies the stored
#      records of identical tables without decoding them); also against
#      INSERT ... SELECT ... WHERE true, which makes SQLite decode and insert
#      row by row as any other source would need
#   2. OVERWRITE 100,000 rows (key id; half of them exist) into a table of 1,000,000 rows
#      reference: ATTACH + INSERT INTO ... SELECT ... ON CONFLICT(id) DO UPDATE
# Our side opens its source as the IMPORT statement does: forward only, its
# rows counted by the loop with SELECT COUNT(*) and read once.
# Both sides' tables are compared after the runs.
# Runs the release build in build-bench, or the build VDX_BENCH_BUILD_DIR names as it is (bench/lib.sh).
#   BENCH_RUNS=7 BENCH_CORES=0-3 bench/bench_import.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

bench_build "$root" bench_import
BIN=$build/bench/bench_import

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

start=empty
fresh() { cp "$W/$start.db" "$W/$1.db"; } # the destination of a run, untimed
BENCH_PREP=fresh
same_tables() {
  diff <(sqlite3 "$W/ref.db" 'SELECT * FROM dst ORDER BY id') <(sqlite3 "$W/ours.db" 'SELECT * FROM dst ORDER BY id') \
    >/dev/null || { echo "$1 differs from the reference" >&2; exit 1; }
}

ours=("$BIN" append "$W/src.db" src "$W/ours.db" dst)
ref=(sqlite3 "$W/ref.db" "ATTACH '$W/src.db' AS s; INSERT INTO dst SELECT * FROM s.src;")
bench_pair "append 1,000,000 rows: INSERT ... SELECT over ATTACH" "$BENCH_RUNS" ref ours
same_tables append
ref=(sqlite3 "$W/ref.db" "ATTACH '$W/src.db' AS s; INSERT INTO dst SELECT * FROM s.src WHERE true;")
bench_pair "append 1,000,000 rows: the same, row by row (WHERE true)" "$BENCH_RUNS" ref ours
same_tables append

start=full
ours=("$BIN" overwrite "$W/src.db" upd "$W/ours.db" dst)
ref=(sqlite3 "$W/ref.db" "ATTACH '$W/src.db' AS s; INSERT INTO dst SELECT * FROM s.upd WHERE true
     ON CONFLICT(id) DO UPDATE SET name = excluded.name, qty = excluded.qty, price = excluded.price;")
bench_pair "overwrite 100,000 rows into 1,000,000: ON CONFLICT DO UPDATE" "$BENCH_RUNS" ref ours
[ "$(sqlite3 "$W/ours.db" 'SELECT count(*) FROM dst')" = 1050000 ] || { echo "overwrite miscounted" >&2; exit 1; }
same_tables overwrite
