#!/usr/bin/env bash
# A 1,000-page recorded document in the print preview: the whole process that
# records the pages and shows page 1, or page 1,000, against poppler's
# pdftoppm rendering that page of the same document as a PDF at screen
# resolution; and the whole process that records the pages and exports them
# all to PDF against pdftocairo writing the same 1,000 pages into a new PDF.
# Then peak memory of the export with every page in memory and with at most
# 20 pages kept (the rest swapped out to the recording's temporary file).
# Pairs alternate; min and median of the time ratios over ROUNDS rounds.
#   bench/bench_preview.sh [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}

# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_need pdftoppm
bench_build "$root" bench_preview
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
bench=$build/bench/bench_preview

measure() { # name command... -> appends "name seconds kilobytes" to $work/times
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  echo "$name $(cat "$work/time")" >>"$work/times"
  [ "$name" = ours_show1000 ] && cat "$work/out" >"$work/show1000.out"
  [ "$name" = ours_show1 ] && cat "$work/out" >"$work/show1.out"
  [ "$name" = ours_pdf ] && cat "$work/out" >"$work/pdf.out"
  true
}

# The same document as a PDF, for the reference tools.
"$bench" pdf "$work/doc.pdf" >/dev/null
pages=$(pdfinfo "$work/doc.pdf" | sed -n 's/^Pages: *//p')
: >"$work/times"
# Runs a pair, which side first alternating by round: round ours... -- ref...
pair() {
  local round=$1 ours=() ref=()
  shift
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  ref=("$@")
  if bench_ref_first "$round"; then measure "${ref[@]}"; measure "${ours[@]}"
  else measure "${ours[@]}"; measure "${ref[@]}"; fi
}
for i in $(seq "$rounds"); do
  pair "$i" ours_show1 "$bench" show1 -- ref_show1 pdftoppm -f 1 -l 1 -r 96 -png "$work/doc.pdf" "$work/p"
  pair "$i" ours_show1000 "$bench" show1000 -- \
    ref_show1000 pdftoppm -f "$pages" -l "$pages" -r 96 -png "$work/doc.pdf" "$work/p"
  pair "$i" ours_pdf "$bench" pdf "$work/out.pdf" -- ref_pdf pdftocairo -pdf "$work/doc.pdf" "$work/ref.pdf"
  measure ours_pdf_swap20 "$bench" pdf --swap 20 "$work/out.pdf"
done

awk -v rounds="$rounds" '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
  function median(a, n) { sort(a, n); return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2 }
  { s[$1, ++n[$1]] = $2; kb[$1] = ($3 > kb[$1] ? $3 : kb[$1]) }
  END {
    split("show1 show1000 pdf", jobs, " ")
    split("page 1 shown|page 1,000 shown|all pages to PDF", names, "|")
    for (j = 1; j <= 3; j++) {
      job = jobs[j]; m = n["ours_" job]
      for (i = 1; i <= m; i++) { r[i] = s["ours_" job, i] / (s["ref_" job, i] > 0 ? s["ref_" job, i] : 0.001); o[i] = s["ours_" job, i]; f[i] = s["ref_" job, i] }
      min = r[1]; for (i = 2; i <= m; i++) if (r[i] < min) min = r[i]
      printf "%-18s ours median %.2f s, reference median %.2f s, ratio min %.2f median %.2f\n", names[j], median(o, m), median(f, m), min, median(r, m)
    }
    printf "peak memory of the export: all pages in memory %.0f MiB, at most 20 in memory %.0f MiB (pdftocairo %.0f MiB)\n", kb["ours_pdf"] / 1024, kb["ours_pdf_swap20"] / 1024, kb["ref_pdf"] / 1024
  }' "$work/times"
echo "inside the process (last round):"
cat "$work/show1.out" "$work/show1000.out" "$work/pdf.out" | sed 's/^/  /'
