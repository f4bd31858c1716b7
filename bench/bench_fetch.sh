#!/usr/bin/env bash
# A SELECT of ROWS (1,000,000) rows x 12 mixed columns (a timestamp with
# microseconds, to the millisecond on Firebird, and an exact decimal among
# them, bench/lib.sh) into a query tab's grid, one whole process (bench_fetch:
# connect, run, "N rows", end), against each engine's own command-line client
# reading the same rows, also one whole process, the pairs run alternately
# (BENCH_RUNS times, 7 by default):
#   SQLite      sqlite3 FILE "SELECT ..." > /dev/null
#   PostgreSQL  psql -c "SELECT ..." > /dev/null        target <= 0.6x
#   MariaDB     mariadb --quick -e "SELECT ..." > /dev/null   target <= 1.5x
#   Firebird    fb_fetch_client, a minimal client of the same client
#               library fetching every row of the embedded file  target <= 1.5x
# Also the peak memory of ours against the raw size of the values (8 bytes
# per number, timestamp and decimal, the UTF-8 bytes of each text, nothing
# for NULL), whole and
# above the peak of the same process showing "SELECT 1" (target <= 1.4x).
# PostgreSQL and MariaDB run on the test servers, started here unless
# VDX_PG_HOST is set.
#   bench/bench_fetch.sh [ROWS] [ENGINES]     ENGINES: any of sqlite,postgresql,mariadb,firebird
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
engines=${2:-sqlite,postgresql,mariadb,firebird}
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3

bench_build "$root" bench_fetch fb_fetch_client
work=$(mktemp -d)
ours=$build/bench/bench_fetch

servers=
cleanup() {
  [ -n "$servers" ] && bash "$root/scripts/test-servers.sh" stop "$servers"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen
has() { [[ ",$engines," == *",$1,"* ]]; }

select="SELECT $bench_columns FROM t"
rawsql="SELECT 8 * 7 * COUNT(*) + SUM(OCTET_LENGTH(code)) + SUM(OCTET_LENGTH(name)) + COALESCE(SUM(OCTET_LENGTH(note)), 0)
        + SUM(OCTET_LENGTH(dt)) + COALESCE(SUM(OCTET_LENGTH(extra)), 0) FROM t"

# --- SQLite -------------------------------------------------------------------
if has sqlite; then
  db=$work/bench.sqlite
  bench_sqlite_table "$db" "$rows"
  raw=$(bench_sqlite_raw "$db")
  ref_sqlite=(sqlite3 "$db" "$select")
  our_sqlite=("$ours" sqlite "$db" "$select")
  "${ref_sqlite[@]}" >/dev/null # file cache warm for both
  base_sqlite=("$ours" sqlite "$db" "SELECT 1")
  bench_same "SQLite rows" "$rows rows" "$("${our_sqlite[@]}" | sed -n 's/^label //p')"
  bench_pair "SQLite, $rows rows: sqlite3 shell" "$BENCH_RUNS" ref_sqlite our_sqlite "$raw" "" base_sqlite
fi

# --- servers ------------------------------------------------------------------
if { has postgresql || has mariadb; } && [ -z "${VDX_PG_HOST:-}" ]; then
  servers=$(bash "$root/scripts/test-servers.sh" start)
  # shellcheck disable=SC1091
  source "$servers/env"
fi

if has postgresql; then
  bench_need psql
  export PGPASSWORD=$VDX_PG_PASSWORD
  pg=(psql -X -h "$VDX_PG_HOST" -p "$VDX_PG_PORT" -U "$VDX_PG_USER" -d "$VDX_PG_DATABASE" -v ON_ERROR_STOP=1 -qAt)
  bench_pg_table pg "$rows"
  raw=$(bench_pg_raw pg)
  ref_pg=("${pg[@]}" -c "$select")
  our_pg=("$ours" postgresql "$VDX_PG_HOST" "$VDX_PG_PORT" "$VDX_PG_DATABASE" "$VDX_PG_USER" "$VDX_PG_PASSWORD" "$select")
  "${ref_pg[@]}" >/dev/null
  base_pg=("${our_pg[@]:0:7}" "SELECT 1")
  bench_same "PostgreSQL rows" "$rows rows" "$("${our_pg[@]}" | sed -n 's/^label //p')"
  bench_pair "PostgreSQL, $rows rows: psql" "$BENCH_RUNS" ref_pg our_pg "$raw" "<= 0.6" base_pg
  "${pg[@]}" -c "DROP TABLE t"
fi

if has mariadb; then
  bench_need mariadb
  my=(mariadb --no-defaults -h "$VDX_MY_HOST" -P "$VDX_MY_PORT" -u "$VDX_MY_USER" "-p$VDX_MY_PASSWORD" "$VDX_MY_DATABASE")
  "${my[@]}" <<SQL
DROP TABLE IF EXISTS t;
CREATE TABLE t (id INT PRIMARY KEY, qty INT, price DOUBLE, ratio DOUBLE, code VARCHAR(10), name VARCHAR(20),
                note VARCHAR(30), dt VARCHAR(10), flag INT, extra VARCHAR(20), ts DATETIME(6), amount DECIMAL(12,2))
                CHARACTER SET utf8mb4;
INSERT INTO t SELECT seq, seq % 1000, seq * 0.25, 1e0 / seq, CONCAT('C', LPAD(seq % 100000, 6, '0')),
       CONCAT('customer ', seq % 5000), IF(seq % 3 = 0, NULL, CONCAT('note number ', seq)),
       DATE_FORMAT(DATE '2000-01-01' + INTERVAL (seq % 9000) DAY, '%Y-%m-%d'), seq % 2,
       IF(seq % 10 = 0, CONCAT('é', HEX(seq)), NULL),
       TIMESTAMP '2000-01-01 00:00:00' + INTERVAL seq * 37 SECOND + INTERVAL seq % 1000000 MICROSECOND,
       ROUND((seq % 100000) * 1.01, 2)
FROM seq_1_to_$rows;
ANALYZE TABLE t;
SQL
  raw=$("${my[@]}" -N -e "$rawsql")
  ref_my=("${my[@]}" --quick -e "$select")
  our_my=("$ours" mysql "$VDX_MY_HOST" "$VDX_MY_PORT" "$VDX_MY_DATABASE" "$VDX_MY_USER" "$VDX_MY_PASSWORD" "$select")
  "${ref_my[@]}" >/dev/null
  base_my=("${our_my[@]:0:7}" "SELECT 1")
  bench_same "MariaDB rows" "$rows rows" "$("${our_my[@]}" | sed -n 's/^label //p')"
  bench_pair "MariaDB, $rows rows: mariadb --quick" "$BENCH_RUNS" ref_my our_my "$raw" "<= 1.5" base_my
  "${my[@]}" -e "DROP TABLE t"
fi

# --- Firebird (embedded) ----------------------------------------------------------
if has firebird; then
  bench_need isql-fb
  fdb=$work/bench.fdb
  isql-fb -q >/dev/null <<SQL
CREATE DATABASE '$fdb' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;
CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, qty INTEGER, price DOUBLE PRECISION, ratio DOUBLE PRECISION,
                code VARCHAR(10), name VARCHAR(20), note VARCHAR(30), dt VARCHAR(10), flag INTEGER,
                extra VARCHAR(20), ts TIMESTAMP, amount NUMERIC(12,2));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE x INTEGER = 1; BEGIN
  WHILE (x <= $rows) DO BEGIN
    INSERT INTO t VALUES (:x, MOD(:x, 1000), :x * 0.25, CAST(1 AS DOUBLE PRECISION) / :x,
      'C' || LPAD(MOD(:x, 100000), 6, '0'), 'customer ' || MOD(:x, 5000),
      IIF(MOD(:x, 3) = 0, NULL, 'note number ' || :x),
      CAST(DATEADD(MOD(:x, 9000) DAY TO DATE '2000-01-01') AS VARCHAR(10)), MOD(:x, 2),
      IIF(MOD(:x, 10) = 0, 'é' || :x, NULL),
      DATEADD(MOD(:x, 1000) MILLISECOND TO DATEADD(:x * 37 SECOND TO TIMESTAMP '2000-01-01 00:00:00')),
      ROUND(MOD(:x, 100000) * 1.01, 2));
    x = x + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
  raw=$(echo "SET HEADING OFF; $rawsql;" | isql-fb -q -user SYSDBA "$fdb" | tr -d ' \n')
  # Every row fetched through the client library and every value touched.
  ref_fb=("$build/bench/fb_fetch_client" "$fdb" "$select")
  our_fb=("$ours" firebird "$fdb" "$select")
  bench_same "Firebird rows" "$("${ref_fb[@]}")" "$("${our_fb[@]}" | sed -n 's/^label //p')"
  base_fb=("$ours" firebird "$fdb" 'SELECT 1 FROM RDB$DATABASE')
  bench_pair "Firebird embedded, $rows rows: a minimal client fetching every row" "$BENCH_RUNS" ref_fb our_fb "$raw" "<= 1.5" base_fb
fi
