#!/usr/bin/env bash
# SQL over text and XML folders against the usual tools, whole process
# against whole process, RUNS pairs (default 5), which side goes first
# alternating from pair to pair:
#   SELECT COUNT(*) ... WHERE over a 1,000,000-line text table
#       vs  sqlite3 on the same rows imported into a database file
#   a full-table UPDATE of a 100,000-line table: time, and how many times
#       the file was written
#   DELETE of half the rows of the 1,000,000-line table (the file written
#       back)  vs  sqlite3 doing the same on its database file; the rows
#       left on both sides are compared
#   loading a 100 MB XML file into its table
#       vs  xmllint --stream --noout on the same file
# Ratios are ours / theirs, min and median; memory is peak resident memory.
# Usage: bench/bench_textsql.sh [WORKDIR]   (default: a temporary folder)
# Smaller runs: ROWS (1,000,000), UPDATE_ROWS (100,000), XML_MB (100).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$(mktemp -d)}"
runs="${RUNS:-5}"
rows="${ROWS:-1000000}"
update_rows="${UPDATE_ROWS:-100000}"
xml_mb="${XML_MB:-100}"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (scripts/deps.sh)"; exit 1; }
command -v xmllint >/dev/null || { echo "xmllint is missing (scripts/deps.sh)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (scripts/deps.sh)"; exit 1; }

bench_build "$root" bench_textsql
bench="$build/bench/bench_textsql"

mkdir -p "$work/big" "$work/upd" "$work/xml"
[ -f "$work/big/t.csv" ] || "$bench" generate "$work/big/t.csv" "$rows"
if [ ! -f "$work/big.db" ]; then
  sqlite3 "$work/big.db" "CREATE TABLE t (Id INTEGER, Name TEXT, Qty INTEGER, Price REAL);" \
    ".import --csv --skip 1 $work/big/t.csv t"
fi
[ -f "$work/xml/x.xml" ] || "$bench" xmlgen "$work/xml/x.xml" "$xml_mb"

# "seconds peak_kb" of one run under /usr/bin/time
timed() {
  /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
  tail -1 "$work/time.txt"
}
# min and median of the ratios a/b given as lines "a b"
stats() {
  awk '{ r[NR] = $1 / $2 } END { n = asort(r); printf "min %.2f  median %.2f", r[1], (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2) }'
}

query="SELECT COUNT(*) FROM t WHERE Qty > 50 AND Price < 500"
: >"$work/count.txt"
count_ours() {
  read -r ours ours_kb <<<"$(timed "$bench" count "$work/big")"
  ours_count=$(sed -n 's/.*count=\([0-9]*\).*/\1/p' "$work/out.txt")
}
count_theirs() {
  read -r theirs theirs_kb <<<"$(timed sqlite3 "$work/big.db" "$query")"
  theirs_count=$(cat "$work/out.txt")
}
for i in $(seq "$runs"); do
  if bench_ref_first "$i"; then count_theirs; count_ours; else count_ours; count_theirs; fi
  [ "$ours_count" = "$theirs_count" ] || { echo "counts differ: $ours_count vs $theirs_count"; exit 1; }
  echo "$ours $theirs $ours_kb $theirs_kb" >>"$work/count.txt"
done
echo "COUNT(*) WHERE over $rows lines ($(du -m "$work/big/t.csv" | cut -f1) MB), $runs pairs:"
awk '{ printf "  ours %.2f s (%d MB)  sqlite3 %.2f s (%d MB)\n", $1, $3 / 1024, $2, $4 / 1024 }' "$work/count.txt"
echo "  ratio ours/sqlite3: $(awk '{ print $1, $2 }' "$work/count.txt" | stats)"

"$bench" generate "$work/upd/t.csv" "$update_rows"
line=$("$bench" update "$work/upd")
echo "UPDATE of every row of $update_rows lines: $line"

# Each run deletes from a fresh copy of the table; copying is not timed.
delete="DELETE FROM t WHERE Id % 2 = 0"
mkdir -p "$work/del"
: >"$work/delete.txt"
delete_ours() {
  read -r ours ours_kb <<<"$(timed "$bench" delete "$work/del")"
  ours_rows=$(sed -n 's/.*rows=\([0-9]*\).*/\1/p' "$work/out.txt")
}
delete_theirs() {
  read -r theirs theirs_kb <<<"$(timed sqlite3 "$work/del.db" "$delete; SELECT changes();")"
  theirs_rows=$(cat "$work/out.txt")
}
for i in $(seq "$runs"); do
  cp "$work/big/t.csv" "$work/del/t.csv"
  cp "$work/big.db" "$work/del.db"
  if bench_ref_first "$i"; then delete_theirs; delete_ours; else delete_ours; delete_theirs; fi
  [ "$ours_rows" = "$theirs_rows" ] || { echo "deleted rows differ: $ours_rows vs $theirs_rows"; exit 1; }
  ours_left=$(awk -F, 'NR > 1 { n++; s += $1 } END { printf "%d %d\n", n, s }' "$work/del/t.csv")
  theirs_left=$(sqlite3 -separator ' ' "$work/del.db" "SELECT count(*), sum(Id) FROM t")
  [ "$ours_left" = "$theirs_left" ] || { echo "rows left differ: $ours_left vs $theirs_left"; exit 1; }
  echo "$ours $theirs $ours_kb $theirs_kb" >>"$work/delete.txt"
done
echo "DELETE of $ours_rows of $rows rows, $runs pairs:"
awk '{ printf "  ours %.2f s (%d MB)  sqlite3 %.2f s (%d MB)\n", $1, $3 / 1024, $2, $4 / 1024 }' "$work/delete.txt"
echo "  ratio ours/sqlite3: $(awk '{ print $1, $2 }' "$work/delete.txt" | stats)  (target: within 2)"

: >"$work/xml.txt"
xml_ours() {
  read -r ours ours_kb <<<"$(timed "$bench" xmlload "$work/xml")"
  records=$(sed -n 's/.*records=\([0-9]*\).*/\1/p' "$work/out.txt")
}
xml_theirs() { read -r theirs theirs_kb <<<"$(timed xmllint --stream --noout "$work/xml/x.xml")"; }
for i in $(seq "$runs"); do
  if bench_ref_first "$i"; then xml_theirs; xml_ours; else xml_ours; xml_theirs; fi
  echo "$ours $theirs $ours_kb $theirs_kb" >>"$work/xml.txt"
done
echo "loading $(du -m "$work/xml/x.xml" | cut -f1) MB of XML ($records records), $runs pairs:"
awk '{ printf "  ours %.2f s (peak %d MB)  xmllint --stream %.2f s (peak %d MB)\n", $1, $3 / 1024, $2, $4 / 1024 }' "$work/xml.txt"
echo "  ratio ours/xmllint: $(awk '{ print $1, $2 }' "$work/xml.txt" | stats)"
