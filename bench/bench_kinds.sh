#!/usr/bin/env bash
# Excel and dBASE files against LibreOffice, on one generated .xlsx and one
# .dbf of ROWS rows each (default 100,000):
#   ours: open the file as a connection's table and go to its last row
#   LibreOffice: soffice --headless --convert-to csv (reads every row)
# Both sides are timed the same way, whole process tree against whole
# process tree (our helper process that reads the workbook, and LibreOffice's
# own, counted in), RUNS pairs (default 5), which side goes first
# alternating; min and median. LibreOffice's profile is made before the
# first timed run, so no run pays for creating it.
# Usage: bench/bench_kinds.sh [WORKDIR]   (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
work="${1:-$(mktemp -d)}"
runs="${RUNS:-5}"
rows="${ROWS:-100000}"

bench_build "$root" bench_kinds
bench="$build/bench/bench_kinds"
export QT_QPA_PLATFORM=offscreen

[ -f "$work/data.xlsx" ] || "$bench" generate-xlsx "$work/data.xlsx" "$rows"
[ -f "$work/data.dbf" ] || "$bench" generate-dbf "$work/data.dbf" "$rows"
office=$(command -v soffice || true)
lo=(--headless "-env:UserInstallation=file://$work/lo" --convert-to csv --outdir "$work/out")
if [ -n "$office" ]; then
  printf 'a\n1\n' >"$work/warm.csv"
  "$office" "${lo[@]}" "$work/warm.csv" >/dev/null 2>&1
fi

# "seconds peak_kb" of one run, the whole process tree
timed() {
  "$BENCH_PYTHON" "$root/bench/tree_peak.py" "$work/time.txt" "$@" >/dev/null 2>&1
  tail -1 "$work/time.txt"
}
stats() { sort -n | awk '{a[NR]=$1} END{printf "min %.2f median %.2f", a[1], (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

for kind in xlsx dbf; do
  file="$work/data.$kind"
  : > "$work/ours.txt"; : > "$work/ref.txt"; : > "$work/ratio.txt"; peak=0; ref_peak=0
  for i in $(seq "$runs"); do
    if [ -n "$office" ] && bench_ref_first "$i"; then
      read -r r rkb <<<"$(timed "$office" "${lo[@]}" "$file")"
    fi
    read -r s kb <<<"$(timed "$bench" "$kind" "$file")"
    echo "$s" >> "$work/ours.txt"; [ "$kb" -gt "$peak" ] && peak=$kb
    if [ -n "$office" ]; then
      bench_ref_first "$i" || read -r r rkb <<<"$(timed "$office" "${lo[@]}" "$file")"
      echo "$r" >> "$work/ref.txt"; [ "$rkb" -gt "$ref_peak" ] && ref_peak=$rkb
      awk -v a="$s" -v b="$r" 'BEGIN{printf "%.3f\n", a/b}' >> "$work/ratio.txt"
    fi
  done
  echo "$kind, $rows rows ($(( $(stat -c %s "$file") / 1024 )) KB): ours $(stats < "$work/ours.txt") s, peak ${peak} KB (process tree)"
  if [ -n "$office" ]; then
    echo "  LibreOffice --convert-to csv: $(stats < "$work/ref.txt") s, peak ${ref_peak} KB; ratio ours/LibreOffice $(stats < "$work/ratio.txt")"
  else
    echo "  LibreOffice is not installed: reported alone"
  fi
done
