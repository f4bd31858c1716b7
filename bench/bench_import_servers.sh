#!/usr/bin/env bash
# The IMPORT statement of a query tab copying ROWS rows from a stored SQLite
# connection into PostgreSQL, MariaDB and Firebird (embedded), each against
# the usual way of loading the same rows with the server's own client:
#   PostgreSQL  sqlite3 -separator TAB ... | psql -c "COPY dst FROM STDIN"
#               (the same rows read from the same file, one process each)
#   MariaDB     mariadb < a script of INSERTs of 100 rows each (written beforehand)
#   Firebird    isql-fb -i a script of one INSERT per row in one transaction
#               (written beforehand)
# Whole process against whole process: each round starts both sides on a
# fresh empty table, alternating which goes first, and checks that both
# tables hold the same rows. Prints per side the median seconds and the min
# and median of the ratios ours / reference over the rounds.
#   bench/bench_import_servers.sh [ROWS] [ROUNDS]
# Starts its own PostgreSQL and MariaDB servers (scripts/test-servers.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-100000}
rounds=${2:-5}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3 psql mariadb
bench_build "$root" bench_import_stmt
work=$(mktemp -d)
chmod 755 "$work"
servers=""
cleanup() {
  [ -n "$servers" ] && bash "$root/scripts/test-servers.sh" stop "$servers"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen
servers=$(bash "$root/scripts/test-servers.sh" start)
# shellcheck disable=SC1091
source "$servers/env"

sqlite3 "$work/src.db" <<SQL
CREATE TABLE src (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO src SELECT x, 'name ' || x, x % 1000, x * 0.25 FROM c;
SQL
# The client scripts, written before any timing.
sqlite3 "$work/src.db" "SELECT 'INSERT INTO dst VALUES ' || group_concat(format('(%d,''%s'',%d,%s)', id, name, qty, price), ',') || ';'
                        FROM src GROUP BY (id - 1) / 100 ORDER BY (id - 1) / 100" >"$work/mariadb.sql"
{
  echo "CONNECT '$work/fb.fdb' USER 'SYSDBA' PASSWORD 'masterkey';"
  sqlite3 "$work/src.db" "SELECT format('INSERT INTO dst VALUES (%d,''%s'',%d,%s);', id, name, qty, price) FROM src ORDER BY id"
  echo "COMMIT;"
} >"$work/firebird.sql"

pg() { PGPASSWORD=$VDX_PG_PASSWORD psql -X -q -h "$VDX_PG_HOST" -p "$VDX_PG_PORT" -U "$VDX_PG_USER" -d "$VDX_PG_DATABASE" -v ON_ERROR_STOP=1 "$@"; }
my() { mariadb --no-defaults -h "$VDX_MY_HOST" -P "$VDX_MY_PORT" -u "$VDX_MY_USER" -p"$VDX_MY_PASSWORD" "$VDX_MY_DATABASE" "$@"; }
pg_url="postgresql://$VDX_PG_USER:$VDX_PG_PASSWORD@$VDX_PG_HOST:$VDX_PG_PORT/$VDX_PG_DATABASE"
my_url="mariadb://$VDX_MY_USER:$VDX_MY_PASSWORD@$VDX_MY_HOST:$VDX_MY_PORT/$VDX_MY_DATABASE"

now() { date +%s.%N; }
timed() { # command... -> seconds on stdout, the command's output discarded
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
ours() { # dest
  "$build/bench/bench_import_stmt" "$work/src.db" "$1" append >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  grep -q "$rows rows affected by last query$" "$work/out" || { cat "$work/out" >&2; exit 1; }
}

# Fresh empty destinations (not timed).
reset_pg() { pg -c "DROP TABLE IF EXISTS dst; CREATE TABLE dst (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price DOUBLE PRECISION)"; }
reset_my() { my -e "DROP TABLE IF EXISTS dst; CREATE TABLE dst (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price DOUBLE) ENGINE=InnoDB"; }
reset_fb() {
  rm -f "$work/fb.fdb"
  printf "CREATE DATABASE '%s' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;\nCREATE TABLE dst (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), qty INTEGER, price DOUBLE PRECISION);\nCOMMIT;\n" \
    "$work/fb.fdb" | isql-fb -q >/dev/null
}
ref_pg() { sqlite3 -separator $'\t' "$work/src.db" "SELECT id, name, qty, price FROM src" | pg -c "COPY dst FROM STDIN"; }
ref_my() { my <"$work/mariadb.sql"; }
ref_fb() { isql-fb -q -i "$work/firebird.sql"; }
sum_pg() { pg -At -c "SELECT count(*), sum(id), sum(qty), sum(price), sum(length(name)) FROM dst"; }
sum_my() { my -N -e "SELECT count(*), sum(id), sum(qty), sum(price), sum(length(name)) FROM dst"; }
sum_fb() { echo "CONNECT '$work/fb.fdb' USER 'SYSDBA' PASSWORD 'masterkey'; SELECT count(*), sum(id), sum(qty), sum(price), sum(char_length(name)) FROM dst;" | isql-fb -q | tr -s ' \n' ' '; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench() { # name, engine (pg|my|fb), our destination, reference description
  local name=$1 e=$2 dest=$3 what=$4 r o refsum oursum
  : >"$work/ref.t"; : >"$work/ours.t"; : >"$work/ratio.t"
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
      "reset_$e"; r=$(timed "ref_$e"); refsum=$("sum_$e")
      "reset_$e"; o=$(timed ours "$dest"); oursum=$("sum_$e")
    else
      "reset_$e"; o=$(timed ours "$dest"); oursum=$("sum_$e")
      "reset_$e"; r=$(timed "ref_$e"); refsum=$("sum_$e")
    fi
    [ "$refsum" = "$oursum" ] || { echo "$name: the tables differ: $refsum / $oursum" >&2; exit 1; }
    echo "$r" >>"$work/ref.t"; echo "$o" >>"$work/ours.t"
    awk -v a="$o" -v b="$r" 'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio.t"
  done
  printf "%-28s %7d rows  %-34s %6.3f s  IMPORT %6.3f s  ratio min %.2fx median %.2fx\n" \
    "$name" "$rows" "$what" "$(median <"$work/ref.t")" "$(median <"$work/ours.t")" \
    "$(sort -g "$work/ratio.t" | head -n 1)" "$(median <"$work/ratio.t")"
}

bench "SQLite -> PostgreSQL" pg "$pg_url" "sqlite3 | psql COPY FROM STDIN"
bench "SQLite -> MariaDB" my "$my_url" "mariadb < 100-row INSERT script"
bench "SQLite -> Firebird" fb "$work/fb.fdb" "isql-fb per-row INSERT script"
