#!/usr/bin/env bash
# A 100,000-row, 10-column grid printed to PDF: the whole process that reads
# the CSV file, prints it through the grid printer (header, footer, side
# pages as needed) and exports every page to PDF, against LibreOffice
# converting the same CSV file to PDF (soffice --headless --convert-to pdf).
# Which side of a pair runs first alternates; min and median of the time
# ratios over ROUNDS rounds, pages per second of each side, and peak memory
# with the program's own number of pages kept in memory (the rest swapped
# out) and with every page in memory.
#   bench/bench_gridprint.sh [ROUNDS] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
rows=${2:-100000}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
command -v soffice >/dev/null || { echo "soffice is missing (Debian's libreoffice-calc-nogui)" >&2; exit 1; }
bench_build "$root" bench_gridprint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
bench=$build/bench/bench_gridprint

awk -v rows="$rows" 'BEGIN {
  printf "ID,NAME,CITY,AMOUNT,QTY,CODE,STATUS,CREATED,NOTE,TOTAL\n"
  for (i = 1; i <= rows; i++)
    printf "%d,Customer %d,City %d,%.2f,%d,C%06d,%s,2024-%02d-%02d,note %d,%.2f\n",
      i, i, i % 977, (i * 37) % 100000 / 100, i % 50, i, (i % 3 ? "open" : "closed"), i % 12 + 1, i % 28 + 1, i, i * 1.5
}' >"$work/grid.csv"

measure() { # name command... -> appends "name seconds kilobytes" to $work/times
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  echo "$name $(cat "$work/time")" >>"$work/times"
  [ "$name" = ours ] && cat "$work/out" >"$work/ours.out"
  true
}

: >"$work/times"
lo=(soffice "-env:UserInstallation=file://$work/lo-profile" --headless --convert-to pdf --outdir "$work/lo")
# The first run of LibreOffice on a new profile makes the profile: done
# here, untimed, on a one-line file.
printf 'ID\n1\n' >"$work/warm.csv"
"${lo[@]}" "$work/warm.csv" >/dev/null 2>&1
for i in $(seq "$rounds"); do
  bench_ref_first "$i" && measure ref "${lo[@]}" "$work/grid.csv"
  measure ours "$bench" "$work/grid.csv" "$work/ours.pdf"
  bench_ref_first "$i" || measure ref "${lo[@]}" "$work/grid.csv"
  measure ours_allpages "$bench" "$work/grid.csv" "$work/ours.pdf" --swap 0
done
ours_pages=$(pdfinfo "$work/ours.pdf" | sed -n 's/^Pages: *//p')
ref_pages=$(pdfinfo "$work/lo/grid.pdf" | sed -n 's/^Pages: *//p')

awk -v op="$ours_pages" -v rp="$ref_pages" '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
  function median(a, n) { sort(a, n); return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2 }
  { s[$1, ++n[$1]] = $2; kb[$1] = ($3 > kb[$1] ? $3 : kb[$1]) }
  END {
    m = n["ours"]
    for (i = 1; i <= m; i++) { r[i] = s["ours", i] / (s["ref", i] > 0 ? s["ref", i] : 0.001); o[i] = s["ours", i]; f[i] = s["ref", i]; w[i] = s["ours_allpages", i] }
    min = r[1]; for (i = 2; i <= m; i++) if (r[i] < min) min = r[i]
    mo = median(o, m); mf = median(f, m); mw = median(w, m)
    printf "grid to PDF: ours median %.2f s (%d pages, %.0f pages/s), soffice median %.2f s (%d pages, %.0f pages/s)\n", mo, op, op / mo, mf, rp, rp / mf
    printf "time ratio ours/soffice: min %.2f median %.2f; with every page in memory: median %.2f s\n", min, median(r, m), mw
    printf "peak memory: ours %.0f MiB, with every page in memory %.0f MiB, soffice %.0f MiB\n", kb["ours"] / 1024, kb["ours_allpages"] / 1024, kb["ref"] / 1024
  }' "$work/times"
echo "inside our process (last round):"
sed 's/^/  /' "$work/ours.out"
