#!/usr/bin/env bash
# Text tables against the usual tools, on one generated file of 1,000,000
# delimited lines (about 100 MB):
#   open + read every field   vs  sqlite3 :memory: ".import --csv"  and  wc -l
#   a filter over every row   (rows per second)
#   sort by a text field      vs  GNU sort -t, (LC_ALL=C, all cores and one core)
# Each figure is the best of RUNS runs (default 3); memory is peak resident
# memory. Usage: bench/bench_txt.sh [WORKDIR]   (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$(mktemp -d)}"
runs="${RUNS:-3}"
build="$root/build-bench"

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (scripts/deps.sh)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (scripts/deps.sh)"; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_txt >/dev/null
bench="$build/bench/bench_txt"

data="$work/data.csv"
[ -f "$data" ] || "$bench" generate "$data" 1000000
size_kb=$(( $(stat -c %s "$data") / 1024 ))
echo "file: $data, $(( size_kb / 1024 )) MB, $(wc -l < "$data") lines"

# best "seconds peak_kb" of a command under /usr/bin/time
best_time() {
  local best="" line
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>&1
    line=$(tail -1 "$work/time.txt")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best="$line"; fi
  done
  echo "$best"
}
# best run of bench_txt MODE by its own "seconds=" figure
best_bench() {
  local best="" line
  for _ in $(seq "$runs"); do
    line=$("$bench" "$1" "$data")
    if [ -z "$best" ] || awk -v a="$(field seconds "$line")" -v b="$(field seconds "$best")" 'BEGIN{exit !(a<b)}'; then best="$line"; fi
  done
  echo "$best"
}
field() { echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

read -r wc_s wc_kb <<<"$(best_time wc -l "$data")"
read -r sq_s sq_kb <<<"$(best_time sqlite3 :memory: ".import --csv $data t")"
open_line=$(best_bench open)
open_s=$(field seconds "$open_line"); open_kb=$(field peak_kb "$open_line")
filter_line=$(best_bench filter)
sort_line=$(best_bench sort)
sort_s=$(field seconds "$sort_line"); sort_open=$(field open_seconds "$sort_line")
read -r gs_s gs_kb <<<"$(best_time env LC_ALL=C sort -t, -k2,2 "$data" -o /dev/null)"
read -r gs1_s gs1_kb <<<"$(best_time env LC_ALL=C sort --parallel=1 -t, -k2,2 "$data" -o /dev/null)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", a/b }'; }
echo
echo "open and read every field:"
printf "  text dataset      %6.2f s  peak %5d MB  (%.2f x the file)\n" "$open_s" $((open_kb / 1024)) "$(ratio "$open_kb" "$size_kb")"
printf "  sqlite3 .import   %6.2f s  peak %5d MB  -> dataset time / sqlite time = %s\n" "$sq_s" $((sq_kb / 1024)) "$(ratio "$open_s" "$sq_s")"
printf "  wc -l             %6.2f s  peak %5d MB  -> dataset time / wc time = %s\n" "$wc_s" $((wc_kb / 1024)) "$(ratio "$open_s" "$wc_s")"
echo "filter  $(field selected "$filter_line") of $(field rows "$filter_line") rows selected:"
printf "  %.0f rows per second (%s s)\n" "$(field rows_per_second "$filter_line")" "$(field seconds "$filter_line")"
echo "sort by Name:"
printf "  text dataset      %6.2f s  (plus %.2f s to open)  peak %d MB\n" "$sort_s" "$sort_open" $(( $(field peak_kb "$sort_line") / 1024 ))
printf "  GNU sort          %6.2f s  peak %5d MB  -> dataset open+sort / sort = %s\n" "$gs_s" $((gs_kb / 1024)) "$(ratio "$(awk -v a="$sort_s" -v b="$sort_open" 'BEGIN{print a+b}')" "$gs_s")"
printf "  GNU sort, 1 core  %6.2f s  peak %5d MB  -> dataset open+sort / sort = %s\n" "$gs1_s" $((gs1_kb / 1024)) "$(ratio "$(awk -v a="$sort_s" -v b="$sort_open" 'BEGIN{print a+b}')" "$gs1_s")"
