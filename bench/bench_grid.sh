#!/usr/bin/env bash
# A query tab running a SELECT of ROWS (1,000,000) rows x 12 mixed columns (a
# timestamp with microseconds and an exact decimal among them, bench/lib.sh)
# into its grid, until the row label shows "N rows", against the command-line
# clients writing the same rows to /dev/null: the sqlite3 shell on an SQLite
# file and psql on the PostgreSQL test server (started here unless
# VDX_PG_HOST is set). Then the same SELECT followed by the grid menu's Sum
# over one column, against the client running the SELECT and SELECT SUM.
# Whole process against whole process (bench/lib.sh: pairs run alternately
# BENCH_RUNS times, min and median of times and ratios, peak memory, also
# against the raw size of the values: 8 bytes per number, timestamp and
# decimal, the UTF-8 bytes of each text, nothing for NULL). The row counts
# and sums of both sides are compared. A last run prints, as information, the in-tab cost of reading a
# cell and of repainting the grid at the top and at the bottom.
# Targets: at most 3x the client's time, memory near the raw size.
#   bench/bench_grid.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3 psql
bench_build "$root" bench_grid
grid=$build/bench/bench_grid

work=$(mktemp -d)
servers=
cleanup() {
  [ -n "$servers" ] && bash "$root/scripts/test-servers.sh" stop "$servers"
  rm -rf "$work"
}
trap cleanup EXIT
# The connection keeps its coding key in the data folder: a private one.
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen

select="SELECT $bench_columns FROM t"
sum="SELECT SUM(price) FROM t"
value() { sed -n "s/^$1 //p"; }
same_number() { # what, reference, ours: equal as numbers
  awk -v a="$2" -v b="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-9 * (a < 0 ? -a : a) + 1e-9) }' ||
    bench_same "$1" "$2" "$3"
}
# engine name, client command (array name), the client's option before each
# statement (or ""), our connection arguments (array name), raw size
run_engine() {
  local name=$1 flag=$3 raw=$5
  local -n client=$2 conn=$4
  stmts() { local s; for s in "$@"; do [ -z "$flag" ] || printf '%s\0' "$flag"; printf '%s\0' "$s"; done; }
  mapfile -d '' -t one < <(stmts "$select")
  mapfile -d '' -t two < <(stmts "$select" "$sum")
  mapfile -d '' -t sum_only < <(stmts "$sum")
  ref=("${client[@]}" "${one[@]}")
  ours=("$grid" "${conn[@]}" "$select" -)
  base=("$grid" "${conn[@]}" "SELECT 1" -)
  "${ref[@]}" >/dev/null # caches warm for both
  bench_same "$name rows" "$rows rows" "$("${ours[@]}" | value label)"
  bench_pair "$name, $rows rows x 12 columns into the grid: client to /dev/null" "$BENCH_RUNS" ref ours "$raw" "<= 3" base

  ref=("${client[@]}" "${two[@]}")
  ours=("$grid" "${conn[@]}" "$select" price)
  same_number "$name sum" "$("${client[@]}" "${sum_only[@]}")" "$("${ours[@]}" | value sum)"
  bench_pair "$name, the same and Sum of price: client running the SELECT and SELECT SUM" "$BENCH_RUNS" ref ours

  local out
  out=$("$grid" "${conn[@]}" "$select" price detail)
  printf '  in the tab: a cell %s ns at the top, %s ns at the bottom; repaint %s ms at the top, %s ms at the bottom\n' \
    "$(value cells_top_ns <<<"$out")" "$(value cells_bottom_ns <<<"$out")" \
    "$(value paint_top_ms <<<"$out")" "$(value paint_bottom_ms <<<"$out")"
}

# --- SQLite ---------------------------------------------------------------------
db=$work/bench.sqlite
bench_sqlite_table "$db" "$rows"
sqlite_client=(sqlite3 "$db")
sqlite_conn=(sqlite "$db")
run_engine SQLite sqlite_client "" sqlite_conn "$(bench_sqlite_raw "$db")"

# --- PostgreSQL -------------------------------------------------------------------
if [ -z "${VDX_PG_HOST:-}" ]; then
  servers=$(bash "$root/scripts/test-servers.sh" start)
  # shellcheck disable=SC1091
  source "$servers/env"
fi
export PGPASSWORD=$VDX_PG_PASSWORD
pg=(psql -X -h "$VDX_PG_HOST" -p "$VDX_PG_PORT" -U "$VDX_PG_USER" -d "$VDX_PG_DATABASE" -v ON_ERROR_STOP=1 -qAt)
bench_pg_table pg "$rows"
raw=$(bench_pg_raw pg)
pg_conn=(postgresql "$VDX_PG_HOST" "$VDX_PG_PORT" "$VDX_PG_DATABASE" "$VDX_PG_USER" "$VDX_PG_PASSWORD")
run_engine PostgreSQL pg -c pg_conn "$raw"
"${pg[@]}" -c "DROP TABLE t"
