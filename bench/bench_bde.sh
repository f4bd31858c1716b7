#!/usr/bin/env bash
# SQL over a BDE folder against sqlite3 on the same rows, whole process
# against whole process, RUNS pairs (default 7), which side goes first
# alternating from pair to pair, both on the same cores (BENCH_CORES, default
# 0-3). For a dBASE table (t.dbf) and a Paradox table
# (t.db) of ROWS rows (default 160,000), each against sqlite3 on a database
# file holding the same rows:
#   DELETE of half the rows (the file written back)
#   UPDATE of one field in half the rows (the file written back)
#   SELECT COUNT(*)
#   a WHERE on one field, its rows printed
# Each run that changes the table starts from a fresh copy (not timed). The
# outputs are compared: rows affected, the rows a query gives, and after a
# change the count and sums of what is left on both sides. Ratios are ours /
# sqlite3, min and median; memory is peak resident memory (/usr/bin/time).
# Usage: bench/bench_bde.sh [WORKDIR]   (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$(mktemp -d)}"
runs="${RUNS:-7}"
rows="${ROWS:-160000}"
# Both sides on the same cores (bench/lib.sh), 0-3 unless told otherwise.
BENCH_CORES="${BENCH_CORES:-${BENCH_CPUS:-0-3}}"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

bench_need sqlite3 /usr/bin/time

bench_build "$root" bench_bde
bench="$build/bench/bench_bde"
[ -x "$bench" ] || { echo "$bench was not built" >&2; exit 1; }

mkdir -p "$work/gen" "$work/dbf" "$work/px"
if [ ! -f "$work/gen/t.dbf" ] || [ "$(cat "$work/gen/rows" 2>/dev/null)" != "$rows" ]; then
  "$bench" generate "$work/gen" "$rows"
  rm -f "$work/gen/t.sqlite"
  sqlite3 "$work/gen/t.sqlite" \
    "CREATE TABLE t (ID INTEGER, NAME TEXT, QTY INTEGER, PRICE REAL, CODE TEXT, DAY TEXT, FLAG INTEGER);" \
    ".import --csv $work/gen/t.csv t"
  echo "$rows" >"$work/gen/rows"
fi

# "seconds peak_kb" of one run (bench/lib.sh); its output in $work/out.txt.
timed() {
  local run=("$@")
  bench_measure run "$work/out.txt" || exit 1
}

# Fresh copies of the tables for a run that changes them.
fresh() {
  cp "$work/gen/t.dbf" "$work/dbf/t.dbf"
  cp "$work/gen/t.db" "$work/px/t.db"
  cp "$work/gen/t.sqlite" "$work/ref.sqlite"
}

# bench_case NAME KIND(query|exec) SQL CHECK
# CHECK, when not empty, is a query run on both sides after each run (not
# timed), whose outputs must agree.
bench_case() {
  local name=$1 kind=$2 sql=$3 check=$4 folder
  for folder in dbf px; do
    local results
    results=$(mktemp)
    fresh
    local i ours ours_kb theirs theirs_kb ours_out theirs_out
    for i in $(seq "$runs"); do
      [ "$kind" = query ] || fresh
      run_ours() {
        read -r ours ours_kb <<<"$(timed "$bench" "$kind" "$work/$folder" "$sql")"
        ours_out=$(cat "$work/out.txt")
      }
      run_theirs() {
        if [ "$kind" = exec ]; then
          read -r theirs theirs_kb <<<"$(timed sqlite3 "$work/ref.sqlite" "$sql; SELECT changes();")"
        else
          read -r theirs theirs_kb <<<"$(timed sqlite3 "$work/ref.sqlite" "$sql")"
        fi
        theirs_out=$(cat "$work/out.txt")
      }
      if bench_ref_first "$i"; then run_theirs; run_ours; else run_ours; run_theirs; fi
      bench_same "$name ($folder) output" "$theirs_out" "$ours_out"
      if [ -n "$check" ]; then
        bench_same "$name ($folder) rows left" "$(sqlite3 "$work/ref.sqlite" "$check")" \
          "$("$bench" query "$work/$folder" "$check")"
      fi
      echo "$ours $theirs $ours_kb $theirs_kb" >>"$results"
    done
    local table=dBASE
    [ "$folder" = px ] && table=Paradox
    echo "$name, $table, $rows rows, $runs pairs (outputs compared):"
    awk '{ printf "  ours %.3f s (peak %.1f MiB)  sqlite3 %.3f s (peak %.1f MiB)\n", $1, $3 / 1024, $2, $4 / 1024 }' "$results"
    printf '  ratio ours/sqlite3 min / median: %s\n' "$(awk '{ if ($2 > 0) print $1 / $2 }' "$results" | bench_stats | tr ' ' '/')"
    printf '  the same less each side'"'"'s start (%s s and %s s): %s\n' "$ours_start" "$theirs_start" \
      "$(awk -v o="$ours_start" -v t="$theirs_start" '{ if ($2 > t) print ($1 - o) / ($2 - t) }' "$results" |
         bench_stats | tr ' ' '/')"
    printf '  peak MiB ours min / median: %s   sqlite3: %s\n' \
      "$(awk '{ print $3 / 1024 }' "$results" | bench_stats | tr ' ' '/')" \
      "$(awk '{ print $4 / 1024 }' "$results" | bench_stats | tr ' ' '/')"
    rm -f "$results"
  done
}

# What each side takes to start and stop, reading no table: part of every
# figure below. Each figure is also given less the fastest start of its
# side, which is what the statement itself took: our start loads Qt (Gui
# and Widgets come with the connection kinds' settings frames), which a
# session of the program pays once.
mkdir -p "$work/none"
: >"$work/start.txt"
for i in $(seq "$runs"); do
  echo "$(timed "$bench" query "$work/none" "SELECT 1") $(timed sqlite3 :memory: "SELECT 1")" >>"$work/start.txt"
done
echo "process start and stop, no table read, $runs runs:"
printf '  ours min / median: %s s   sqlite3: %s s\n' "$(awk '{ print $1 }' "$work/start.txt" | bench_stats | tr ' ' '/')" \
  "$(awk '{ print $3 }' "$work/start.txt" | bench_stats | tr ' ' '/')"
ours_start=$(awk '{ print $1 }' "$work/start.txt" | bench_stats | cut -d' ' -f1)
theirs_start=$(awk '{ print $3 }' "$work/start.txt" | bench_stats | cut -d' ' -f1)

left="SELECT COUNT(*), SUM(ID), SUM(QTY), SUM(FLAG) FROM t"
bench_case "DELETE of half the rows (target: within 2)" exec "DELETE FROM t WHERE ID % 2 = 0" "$left"
bench_case "UPDATE of half the rows (target: within 2)" exec "UPDATE t SET QTY = QTY + 1 WHERE ID % 2 = 0" "$left"
bench_case "SELECT COUNT(*) (target: within 1)" query "SELECT COUNT(*) FROM t" ""
bench_case "WHERE on one field (target: within 1)" query "SELECT ID FROM t WHERE QTY = 77" ""
