#!/usr/bin/env bash
# The cube build against sqlite3 running the same GROUP BY on the same data,
# whole process against whole process (bench/lib.sh: pairs run alternately,
# min and median of times and ratios, peak memory). 1,000,000 rows by
# default: three dimensions (region, product, and a sale date as year,
# quarter and month) and two facts (quantity and amount). The cube's cells
# are compared with the GROUP BY's rows: the same keys, row counts, counts,
# sums, minima and maxima.
# Then the cube file opened in the pivot with every level expanded (time).
#   BENCH_CORES=0-3 bench/bench_cube.sh [ROWS] [PAIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
BENCH_RUNS=${2:-$BENCH_RUNS}
bench_need sqlite3
bench_build "$root" bench_cube
bin=$build/bench/bench_cube

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/sales.sqlite
sqlite3 "$db" <<SQL
CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, product TEXT, sold DATE, qty INTEGER, amount REAL);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO sales SELECT x, 'Region ' || (x % 25), 'Product ' || ((x * 7919) % 400),
       date('2015-01-01', '+' || ((x * 31) % 3650) || ' days'), x % 97, (x % 10007) * 0.25 FROM c;
SQL
select="SELECT region, product, sold, qty, amount FROM sales"
# The key in the cube's order: rows (region), columns (sold), page (product).
group="SELECT region, strftime('%Y-%m', sold), product, COUNT(*), COUNT(qty), SUM(qty), MIN(qty), MAX(qty),
       COUNT(amount), SUM(amount), MIN(amount), MAX(amount) FROM sales GROUP BY 1, 2, 3"

ref=(sqlite3 "$db" "$group")
ours=("$bin" build "$db" "$select" "$work/sales.hcube" region sold product qty amount)
"${ref[@]}" >/dev/null # file cache warm for both
bench_pair "cube of $rows rows: sqlite3 GROUP BY" "$BENCH_RUNS" ref ours "" "<= 2"

# The cells of the cube written by the last run against the GROUP BY's rows.
"${ref[@]}" >"$work/group.txt"
"$bin" cells "$work/sales.hcube" >"$work/cells.txt"
"$BENCH_PYTHON" - "$work/group.txt" "$work/cells.txt" <<'PY' || { echo "the cube's cells differ from the GROUP BY" >&2; exit 1; }
import math, sys
def rows(name):
    with open(name, encoding="utf-8") as f:
        return sorted(line.rstrip("\n").split("|") for line in f)
a, b = rows(sys.argv[1]), rows(sys.argv[2])
if len(a) != len(b):
    sys.exit("%d rows against %d cells" % (len(a), len(b)))
for x, y in zip(a, b):
    # Keys and counts exactly, sums and extremes as numbers (sums may add
    # in another order).
    if x[:3] != y[:3] or len(x) != len(y) or any(
            not math.isclose(float(p), float(q), rel_tol=1e-12, abs_tol=1e-9) for p, q in zip(x[3:], y[3:])):
        sys.exit("GROUP BY %s, cube %s" % (x, y))
print("cells compared: %d" % len(a))
PY
printf "  cube file %d bytes\n" "$(stat -c %s "$work/sales.hcube")"

if "$bin" open "$work/sales.hcube" >/dev/null 2>&1; then
  opens=()
  open_cube=("$bin" open "$work/sales.hcube")
  for ((i = 0; i < BENCH_RUNS; i++)); do
    read -r s _ < <(bench_measure open_cube)
    opens+=("$s")
  done
  read -r omin omed < <(printf '%s\n' "${opens[@]}" | bench_stats)
  printf "Open and expand every level: min %.2f s median %.2f s (%s)\n" "$omin" "$omed" "$("$bin" open "$work/sales.hcube")"
fi
