#!/usr/bin/env bash
# The grid export against the reference tools, whole process against whole
# process, pairs alternated, min and median of the ratios:
#  - 1,000,000 rows of an SQLite table to CSV against `sqlite3 -csv` on the
#    same SELECT (MB/s of the file written; target: at least as fast);
#  - 60,000 rows of the same table to an Excel file (our time and MB/s; no
#    reference tool writes .xls here);
#  - IndentXml of a 10 MB XML value against `xmllint --format`.
#   bench/bench_export.sh [ROWS] [PAIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
pairs=${2:-5}
bash "$root/scripts/deps.sh"

build=${VDX_BENCH_BUILD_DIR:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF \
      -DVDX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_export >/dev/null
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

seconds() { # command... -> wall seconds
  /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  cat "$work/time"
}
stats() { # ratios... -> "min median"
  printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.2f %.2f\n", a[1], m }'
}

sqlite3 -csv "$db" "$select" >/dev/null
ratios=(); ours=(); refs=()
for ((i = 0; i < pairs; i++)); do
  r=$(seconds sh -c "sqlite3 -csv '$db' '$select' > '$work/ref.csv'")
  o=$(seconds "$bin" csv "$db" "$select" "$work/our.csv")
  refs+=("$r"); ours+=("$o"); ratios+=("$(awk -v o="$o" -v r="$r" 'BEGIN { printf "%.3f", (r > 0 ? o / r : 0) }')")
done
ref_mb=$(stat -c %s "$work/ref.csv"); our_mb=$(stat -c %s "$work/our.csv")
read -r rmin rmed < <(stats "${ratios[@]}")
read -r omin omed < <(stats "${ours[@]}")
read -r smin smed < <(stats "${refs[@]}")
awk -v n="$rows" -v os="$omed" -v rs="$smed" -v ob="$our_mb" -v rb="$ref_mb" -v mn="$rmin" -v md="$rmed" 'BEGIN {
  printf "CSV of %d rows\n", n
  printf "  sqlite3 -csv: median %6.2f s  %7.1f MB/s (%d bytes)\n", rs, rb / 1e6 / rs, rb
  printf "  export:       median %6.2f s  %7.1f MB/s (%d bytes)\n", os, ob / 1e6 / os, ob
  printf "  time ratio export/sqlite3: min %.2f median %.2f (target <= 1)\n", mn, md
}'

xls_rows=60000
xls_select="$select WHERE id <= $xls_rows"
times=()
for ((i = 0; i < pairs; i++)); do times+=("$(seconds "$bin" xls "$db" "$xls_select" "$work/our.xls")"); done
read -r xmin xmed < <(stats "${times[@]}")
awk -v n="$xls_rows" -v mn="$xmin" -v md="$xmed" -v b="$(stat -c %s "$work/our.xls")" 'BEGIN {
  printf "XLS of %d rows: min %.2f s median %.2f s, %.1f MB (%.1f MB/s)\n", n, mn, md, b / 1e6, b / 1e6 / md
}'

# A 10 MB XML value: records with attributes, text and some mixed content.
python3 - "$work/big.xml" <<'PY'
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
ratios=(); ours=(); refs=()
for ((i = 0; i < pairs; i++)); do
  r=$(seconds sh -c "xmllint --format '$work/big.xml' > '$work/ref.xml'")
  o=$(seconds "$bin" indentxml "$work/big.xml" "$work/our.xml")
  refs+=("$r"); ours+=("$o"); ratios+=("$(awk -v o="$o" -v r="$r" 'BEGIN { printf "%.3f", (r > 0 ? o / r : 0) }')")
done
read -r rmin rmed < <(stats "${ratios[@]}")
read -r omin omed < <(stats "${ours[@]}")
read -r smin smed < <(stats "${refs[@]}")
printf "IndentXml of %d bytes: median %.2f s; xmllint --format median %.2f s; ratio min %.2f median %.2f\n" \
  "$(stat -c %s "$work/big.xml")" "$omed" "$smed" "$rmin" "$rmed"
