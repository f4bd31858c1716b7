#!/usr/bin/env bash
# Opening a query of ROWS (1,000,000) rows x 12 mixed columns from an SQLite
# file and reaching its end (bench_query_open, one whole process), against
# the sqlite3 shell writing the same SELECT to /dev/null, the pairs run
# alternately (BENCH_RUNS times, 5 by default). Reports the time ratio and
# the peak memory against the raw size of the values. Targets: at most 2x
# the shell's time; peak memory at most 2x the raw size.
#   bench/bench_query_open.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3

bench_build "$root" bench_query_open

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/bench.sqlite
bench_sqlite_table "$db" "$rows"
raw=$(bench_sqlite_raw "$db")
select="SELECT $bench_columns FROM t"
ref=(sqlite3 "$db" "$select")
ours=("$build/bench/bench_query_open" "$db" "$select")
"${ref[@]}" >/dev/null # the file cache warm for both
bench_pair "Query to its end, $rows rows x 12 columns: sqlite3 shell" "$BENCH_RUNS" ref ours "$raw" "<= 2"
