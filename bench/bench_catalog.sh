#!/usr/bin/env bash
# Compares the PostgreSQL kind's catalogue reads with psql on a database of
# 5,000 tables:
#   GetTables once            against  psql -c '\dt'
#   GetFields for each table  against  psql -c '\d TABLE' for a sample of tables
# Both sides are timed from inside (psql's \timing for each query it sends, our
# own clock around each call) and from outside (wall time of the whole run,
# process start and connection included).
#
# Usage: bench/bench_catalog.sh [BUILD_DIR]   (default: build)
# Uses the test servers of scripts/test-servers.sh; starts them when
# VDX_PG_HOST is not set, and stops what it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=$build/bench/bench_catalog
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 2; }

TABLES=${TABLES:-5000}
SAMPLE=${SAMPLE:-200}

started=""
if [ -z "${VDX_PG_HOST:-}" ]; then
  started=$(bash "$root/scripts/test-servers.sh" start)
  trap 'bash "$root/scripts/test-servers.sh" stop "$started"' EXIT
  # shellcheck disable=SC1091
  source "$started/env"
fi
export PGPASSWORD=$VDX_PG_PASSWORD
db=bench_catalog_$$
psqlc() { psql -X -q -h "$VDX_PG_HOST" -p "$VDX_PG_PORT" -U "$VDX_PG_USER" "$@"; }

psqlc -d "$VDX_PG_DATABASE" -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db"
cleanup_db() { psqlc -d "$VDX_PG_DATABASE" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null || true; }
trap 'cleanup_db; [ -n "$started" ] && bash "$root/scripts/test-servers.sh" stop "$started"' EXIT

echo "creating $TABLES tables..."
psqlc -d "$db" -c "DO \$\$ BEGIN FOR i IN 1..$TABLES LOOP
  EXECUTE format('CREATE TABLE t_%s (id integer PRIMARY KEY, name varchar(40), price numeric(10,2), created timestamp, note text)', i);
END LOOP; END \$\$;" -c "ANALYZE"

ms() { date +%s%N; }
elapsed() { echo $(( ($2 - $1) / 1000000 )); }

# psql: the query time it reports, and the wall time of the process.
psql_query_ms() { psqlc -d "$db" -c '\timing on' "$@" | awk '/^Time:/ { s += $2 } END { printf "%.1f", s }'; }
psqlc -d "$db" -c '\dt' >/dev/null   # warm the catalogue caches
dt_query=$(psql_query_ms -c '\dt')
s=$(ms); psqlc -d "$db" -c '\dt' >/dev/null; e=$(ms); dt_wall=$(elapsed "$s" "$e")

describe=()
for i in $(seq 1 "$SAMPLE"); do describe+=(-c "\\d t_$i"); done
d_query=$(psql_query_ms "${describe[@]}")

# Ours: the in-process times, and the wall time of the whole program.
s=$(ms); ours=$("$bench" "$VDX_PG_HOST" "$VDX_PG_PORT" "$db" "$VDX_PG_USER" "$VDX_PG_PASSWORD" "$SAMPLE"); e=$(ms)
ours_wall=$(elapsed "$s" "$e")
tables_ms=$(awk '/^GetTables/ { print $2 }' <<<"$ours")
tables_n=$(awk '/^GetTables/ { print $3 }' <<<"$ours")
fields_ms=$(awk '/^GetFields/ { print $2 }' <<<"$ours")

echo
echo "tables listed: $tables_n"
printf "GetTables:                 %8.1f ms   psql \\\\dt query: %8.1f ms   ratio %.2f\n" \
  "$tables_ms" "$dt_query" "$(echo "$tables_ms / $dt_query" | bc -l)"
printf "GetFields x %-5s          %8.1f ms   psql \\\\d x %s (all queries): %8.1f ms   ratio %.2f\n" \
  "$SAMPLE" "$fields_ms" "$SAMPLE" "$d_query" "$(echo "$fields_ms / $d_query" | bc -l)"
printf "wall: bench program (open, GetTables x2, GetFields x %s) %s ms; psql -c '\\\\dt' %s ms\n" \
  "$SAMPLE" "$ours_wall" "$dt_wall"
