#!/usr/bin/env bash
# Excel and dBASE files against LibreOffice, on one generated .xlsx and one
# .dbf of ROWS rows each (default 100,000):
#   ours: open the file as a connection's table and go to its last row
#   LibreOffice: soffice --headless --convert-to csv (reads every row), when
#   it is installed
# and against plain Python readers (the system's python3), which read every
# row into values and print the last: openpyxl (read-only mode) for the
# .xlsx, a reader of its own for the .dbf (target at most half its time).
# Both print the same last row as ours, which is compared.
# Both sides are timed the same way, whole process tree against whole
# process tree (our helper process that reads the workbook, and LibreOffice's
# own, counted in), RUNS pairs (default BENCH_RUNS), which side goes first
# alternating, both pinned to BENCH_CORES when it is set; min and median.
# LibreOffice's profile is made before the first timed run, so no run pays
# for creating it.
# Usage: bench/bench_kinds.sh [WORKDIR]   (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
work="${1:-$(mktemp -d)}"
runs="${RUNS:-$BENCH_RUNS}"
rows="${ROWS:-100000}"

bench_need "$BENCH_PYTHON"
"$BENCH_PYTHON" -c 'import openpyxl' 2>/dev/null || { echo "openpyxl is missing (scripts/deps.sh installs python3-openpyxl)" >&2; exit 1; }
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
  "${bench_pin[@]}" "$BENCH_PYTHON" "$root/bench/tree_peak.py" "$work/time.txt" "$@" >/dev/null 2>&1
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

# The dBASE table against a plain Python reader of the same file.
cat > "$work/read_dbf.py" <<'PY'
import datetime, struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack_from('<I', data, 4)[0]
header, size = struct.unpack_from('<HH', data, 8)
fields, at, offset = [], 32, 1
while data[at] != 0x0D:
    fields.append((chr(data[at + 11]), offset, data[at + 16], data[at + 17]))
    offset += data[at + 16]
    at += 32
rows = []
for r in range(count):
    s = header + r * size
    if data[s] == 0x2A:
        continue
    row = []
    for kind, o, length, decimals in fields:
        raw = data[s + o:s + o + length]
        if kind == 'C':
            row.append(raw.rstrip(b' \0').decode('cp1252') or None)
        elif kind in 'NF':
            t = raw.strip()
            row.append((float(t) if decimals else int(t)) if t else None)
        elif kind == 'D':
            t = raw.strip()
            row.append(datetime.date(int(t[:4]), int(t[4:6]), int(t[6:8])) if t else None)
        else:
            row.append(raw)
    rows.append(row)
last = rows[-1]
print('last', len(rows), last[0], last[1], last[5].isoformat())
PY
# The workbook against openpyxl reading every row of the same file.
cat > "$work/read_xlsx.py" <<'PY'
import sys
from openpyxl import load_workbook
sheet = load_workbook(sys.argv[1], read_only=True, data_only=True).worksheets[0]
rows, last = 0, None
for row in sheet.iter_rows(min_row=2, values_only=True):
    rows += 1
    last = row
print('last', rows, last[0], last[1], last[5].date().isoformat())
PY

# Ours against a Python reader of the same file: the same last row, then
# the pairs.
#   python_pair KIND SCRIPT TARGET
python_pair() {
  local kind=$1 script=$2 target=$3 file="$work/data.$1" ref_out our_out r s i
  ref_out=$("$BENCH_PYTHON" "$script" "$file")
  our_out=$("$bench" "$kind" "$file" | grep '^last ')
  [ "$ref_out" = "$our_out" ] || { echo "the $kind readers differ: Python \"$ref_out\", ours \"$our_out\"" >&2; exit 1; }
  : > "$work/ours.txt"; : > "$work/ref.txt"; : > "$work/ratio.txt"
  for i in $(seq "$runs"); do
    if bench_ref_first "$i"; then
      read -r r _ <<<"$(timed "$BENCH_PYTHON" "$script" "$file")"
      read -r s _ <<<"$(timed "$bench" "$kind" "$file")"
    else
      read -r s _ <<<"$(timed "$bench" "$kind" "$file")"
      read -r r _ <<<"$(timed "$BENCH_PYTHON" "$script" "$file")"
    fi
    echo "$r" >> "$work/ref.txt"; echo "$s" >> "$work/ours.txt"
    awk -v a="$s" -v b="$r" 'BEGIN{printf "%.3f\n", a/b}' >> "$work/ratio.txt"
  done
  echo "$kind against $(basename "$script"): ours $(stats < "$work/ours.txt") s, Python $(stats < "$work/ref.txt") s"
  echo "  ratio ours/Python $(stats < "$work/ratio.txt")${target:+ (target $target)}"
}
python_pair xlsx "$work/read_xlsx.py" ""
python_pair dbf "$work/read_dbf.py" "at most 0.5"
