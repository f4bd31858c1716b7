#!/usr/bin/env bash
# The grid export against the reference tools, whole process against whole
# process, pairs alternated, min and median of times, ratios and peak memory;
# both sides' outputs are compared:
#  - 1,000,000 rows of an SQLite table to CSV against `sqlite3 -csv` on the
#    same SELECT (MB/s of the file written; target: at least as fast);
#  - 60,000 rows of the same table to an Excel file (our time and MB/s; no
#    reference tool writes .xls here);
#  - IndentXml of a 10 MB XML value against `xmllint --format`.
#   bench/bench_export.sh [ROWS] [PAIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need sqlite3 xmllint perl
BENCH_RUNS=${2:-$BENCH_RUNS}
bench_build "$root" bench_export
bin=$build/bench/bench_export

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/bench.sqlite
sqlite3 "$db" <<SQL
CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, price REAL, code TEXT, name TEXT, note TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO t SELECT x, x % 1000, x * 0.25, printf('C%06d', x % 100000), 'customer ' || (x % 5000),
       CASE WHEN x % 3 = 0 THEN NULL ELSE 'note, "number" ' || x END FROM c;
SQL
select="SELECT id, qty, price, code, name, note FROM t"

# The two CSV files hold the same rows: each row's fields, read as CSV, are
# equal as text or, where both are numbers, as numbers.
same_csv() {
  "$BENCH_PYTHON" - "$1" "$2" <<'PY' || { echo "the CSV files differ" >&2; exit 1; }
import csv, sys
def rows(name):
    with open(name, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))
a, b = rows(sys.argv[1]), rows(sys.argv[2])
def same(x, y):
    if x == y:
        return True
    try:
        return float(x) == float(y)
    except ValueError:
        return False
if len(a) != len(b):
    sys.exit("rows: %d and %d" % (len(a), len(b)))
for n, (r, s) in enumerate(zip(a, b)):
    if len(r) != len(s) or not all(same(x, y) for x, y in zip(r, s)):
        sys.exit("row %d: %r and %r" % (n + 1, r, s))
PY
}

# sqlite3 writes no header line; ours writes the field names first.
ref=(sh -c "sqlite3 -csv -header '$db' '$select' > '$work/ref.csv'")
ours=("$bin" csv "$db" "$select" "$work/our.csv")
bench_pair "CSV of $rows rows: sqlite3 -csv" "$BENCH_RUNS" ref ours "" "<= 1"
same_csv "$work/ref.csv" "$work/our.csv"
printf '  files: sqlite3 %d bytes, ours %d bytes\n' "$(stat -c %s "$work/ref.csv")" "$(stat -c %s "$work/our.csv")"

# No reference tool writes .xls here: our time and memory only.
xls_rows=60000
xls_select="$select WHERE id <= $xls_rows"
xls=("$bin" xls "$db" "$xls_select" "$work/our.xls")
for ((i = 0; i < BENCH_RUNS; i++)); do bench_measure xls; done >"$work/xls.times"
read -r xmin xmed < <(awk '{ print $1 }' "$work/xls.times" | bench_stats)
read -r kmin kmed < <(awk '{ print $2 / 1024 }' "$work/xls.times" | bench_stats)
awk -v n="$xls_rows" -v mn="$xmin" -v md="$xmed" -v km="$kmed" -v b="$(stat -c %s "$work/our.xls")" 'BEGIN {
  printf "XLS of %d rows: min %.2f s median %.2f s, peak %.1f MiB, %.1f MB (%.1f MB/s)\n", n, mn, md, km, b / 1e6, b / 1e6 / md
}'

# A 10 MB XML value: records with attributes, text and some mixed content.
"$BENCH_PYTHON" - "$work/big.xml" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?><orders>')
    i = 0
    while f.tell() < 10 * 1024 * 1024:
        f.write('<order id="%d" state="open"><customer>Customer %d</customer><lines>'
                '<line sku="A%d" qty="%d">Item <b>%d</b> &amp; more</line><line sku="B%d"/></lines>'
                '<!-- note %d --></order>' % (i, i % 977, i, i % 9, i, i, i))
        i += 1
    f.write('</orders>')
PY
ref=(sh -c "xmllint --format '$work/big.xml' > '$work/ref.xml'")
ours=("$bin" indentxml "$work/big.xml" "$work/our.xml")
bench_pair "IndentXml of $(stat -c %s "$work/big.xml") bytes: xmllint --format" "$BENCH_RUNS" ref ours
# Both only put line breaks and indentation between tags: without them the
# two layouts are the same text.
unindent() { perl -0pe 's/(^|\n) *//g' "$1"; }
cmp -s <(unindent "$work/ref.xml") <(unindent "$work/our.xml") ||
  { echo "the indented documents differ" >&2; exit 1; }
