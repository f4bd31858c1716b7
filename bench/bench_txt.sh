#!/usr/bin/env bash
# Text tables against the usual tools on one generated file of 1,000,000
# delimited lines (about 100 MB), whole process against whole process
# (bench/lib.sh: pairs run alternately BENCH_RUNS times, min and median of
# times and ratios, peak memory):
#   open + read every field   vs  sqlite3 :memory: ".import --csv", and wc -l
#   a filter over every row   vs  sqlite3 importing and counting with WHERE
#   sort by Name and Id and write the sorted rows
#                             vs  GNU sort -t, -k2,2 -k1,1n -o (LC_ALL=C), on the
#                                 same cores as ours (--parallel = their number)
#                                 and on one core (--parallel=1)
# Our side is bench_txt, one process that opens the file and does the work.
# Each pair's results are compared (rows read, rows selected, the sorted
# files byte for byte).
# Usage: BENCH_CORES=0-3 bench/bench_txt.sh [WORKDIR]   (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
if [ -n "${1:-}" ]; then work=$1; else work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; fi

bench_need sqlite3 /usr/bin/time

bench_build "$root" bench_txt
bench="$build/bench/bench_txt"

data="$work/data.csv"
[ -f "$data" ] || "$bench" generate "$data" 1000000
echo "file: $data, $(( $(stat -c %s "$data") / 1048576 )) MB, $(wc -l < "$data") lines"
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
import=".import --csv $data t"

# Open and read every field.
ours=("$bench" open "$data")
rows=$(field rows "$("${ours[@]}")")
bench_same "rows read" "$(sqlite3 :memory: "$import" "SELECT count(*) FROM t")" "$rows"
bench_same "lines" "$(( $(wc -l < "$data") - 1 ))" "$rows"
ref=(sqlite3 :memory: "$import")
bench_pair "open and read every field: sqlite3 .import --csv" "$BENCH_RUNS" ref ours
ref=(wc -l "$data")
bench_pair "open and read every field: wc -l" "$BENCH_RUNS" ref ours

# A filter over every row: our filter language and the same condition in SQL.
ours=("$bench" filter "$data")
ref=(sqlite3 :memory: "$import" "SELECT count(*) FROM t WHERE (City GLOB 'P*' AND CAST(Qty AS INTEGER) >= 50) OR Name GLOB '*99*'")
bench_same "rows selected" "$("${ref[@]}")" "$(field selected "$("${ours[@]}")")"
bench_pair "open and filter every row: sqlite3 .import + SELECT count(*) WHERE" "$BENCH_RUNS" ref ours

# Sort by Name, then Id, and write every row: a total order, so both sides
# write the same file. GNU sort keeps the header line first ("Name" sorts
# before every "NameNNN"); ours sorts a copy of the table in place (the copy
# made before each of its runs, untimed).
sorted_ours=$work/sorted_ours.csv sorted_ref=$work/sorted_ref.csv
copy_table() { [ "$1" != ours ] || cp "$data" "$sorted_ours"; }
BENCH_PREP=copy_table
ours=("$bench" sort "$sorted_ours")
same_sorted() {
  cmp -s "$sorted_ref" "$sorted_ours" || { echo "the sorted files differ ($1)" >&2; exit 1; }
}
cores=$(bench_cores_count)
ref=(env LC_ALL=C sort --parallel="$cores" -t, -k2,2 -k1,1n "$data" -o "$sorted_ref")
bench_pair "open, sort by Name and Id, write the rows: GNU sort on the same $cores cores" "$BENCH_RUNS" ref ours
same_sorted "$cores cores"
# One core for both sides: the first of BENCH_CORES, else core 0.
first_core=${BENCH_CORES:-0}
first_core=${first_core%%[-,]*}
bench_pin=(taskset -c "$first_core")
ref=(env LC_ALL=C sort --parallel=1 -t, -k2,2 -k1,1n "$data" -o "$sorted_ref")
bench_pair "open, sort by Name and Id, write the rows: GNU sort, both on one core" "$BENCH_RUNS" ref ours
same_sorted "one core"
unset BENCH_PREP
