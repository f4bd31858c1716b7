#!/usr/bin/env bash
# The cube build against sqlite3 running the same GROUP BY on the same data,
# whole process against whole process, pairs alternated: wall time and peak
# memory (maximum resident set), min and median of the ratios. 1,000,000
# rows by default: three dimensions (region, product, and a sale date as
# year, quarter and month) and two facts (quantity and amount).
# Then the cube file opened in the pivot with every level expanded (time).
#   bench/bench_cube.sh [ROWS] [PAIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
pairs=${2:-5}
bash "$root/scripts/deps.sh"

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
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
group="SELECT region, product, strftime('%Y-%m', sold), COUNT(*), COUNT(qty), SUM(qty), MIN(qty), MAX(qty),
       COUNT(amount), SUM(amount), MIN(amount), MAX(amount) FROM sales GROUP BY 1, 2, 3"

run() { # command... -> "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  cat "$work/time"
}
stats() { # values... -> "min median"
  printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.2f %.2f\n", a[1], m }'
}

sqlite3 "$db" "$group" >/dev/null
tr=(); mr=(); ot=(); rt=(); om=(); rm=()
for ((i = 1; i <= pairs; i++)); do
  bench_ref_first "$i" && read -r r_s r_kb < <(run sqlite3 "$db" "$group")
  read -r o_s o_kb < <(run "$bin" build "$db" "$select" "$work/sales.hcube" region sold product qty amount)
  bench_ref_first "$i" || read -r r_s r_kb < <(run sqlite3 "$db" "$group")
  ot+=("$o_s"); rt+=("$r_s"); om+=("$o_kb"); rm+=("$r_kb")
  tr+=("$(awk -v o="$o_s" -v r="$r_s" 'BEGIN { printf "%.3f", (r > 0 ? o / r : 0) }')")
  mr+=("$(awk -v o="$o_kb" -v r="$r_kb" 'BEGIN { printf "%.3f", (r > 0 ? o / r : 0) }')")
done
read -r tmin tmed < <(stats "${tr[@]}")
read -r mmin mmed < <(stats "${mr[@]}")
read -r _ omed < <(stats "${ot[@]}")
read -r _ rmed < <(stats "${rt[@]}")
read -r _ ommed < <(stats "${om[@]}")
read -r _ rmmed < <(stats "${rm[@]}")
cells=$("$bin" build "$db" "$select" "$work/sales.hcube" region sold product qty amount | awk '{ print $4 }')
printf "Cube of %d rows (%s cells, file %d bytes)\n" "$rows" "$cells" "$(stat -c %s "$work/sales.hcube")"
printf "  sqlite3 GROUP BY: median %.2f s, %.0f MB peak\n" "$rmed" "$(awk -v k="$rmmed" 'BEGIN { print k / 1024 }')"
printf "  cube build:       median %.2f s, %.0f MB peak\n" "$omed" "$(awk -v k="$ommed" 'BEGIN { print k / 1024 }')"
printf "  time ratio cube/sqlite3:   min %.2f median %.2f (target <= 2)\n" "$tmin" "$tmed"
printf "  memory ratio cube/sqlite3: min %.2f median %.2f\n" "$mmin" "$mmed"

if "$bin" open "$work/sales.hcube" >/dev/null 2>&1; then
  opens=()
  for ((i = 0; i < pairs; i++)); do read -r s _ < <(run "$bin" open "$work/sales.hcube"); opens+=("$s"); done
  read -r omin omed < <(stats "${opens[@]}")
  printf "Open and expand every level: min %.2f s median %.2f s (%s)\n" "$omin" "$omed" "$("$bin" open "$work/sales.hcube")"
fi
