#!/usr/bin/env bash
# Excel and dBASE files against LibreOffice, on one generated .xlsx and one
# .dbf of ROWS rows each (default 100,000):
#   ours: open the file as a connection's table and go to its last row
#   LibreOffice: soffice --headless --convert-to csv (reads every row)
# and the .dbf against a plain Python reader (the system's python3), which
# decodes every record into values; the target there is at most half its
# time.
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
file="$work/data.dbf"
ref_out=$("$BENCH_PYTHON" "$work/read_dbf.py" "$file")
our_out=$("$bench" dbf "$file" | grep '^last ')
[ "$ref_out" = "$our_out" ] || { echo "the dBASE readers differ: Python \"$ref_out\", ours \"$our_out\"" >&2; exit 1; }
: > "$work/ours.txt"; : > "$work/ref.txt"; : > "$work/ratio.txt"
for i in $(seq "$runs"); do
  if bench_ref_first "$i"; then
    read -r r _ <<<"$(timed "$BENCH_PYTHON" "$work/read_dbf.py" "$file")"
    read -r s _ <<<"$(timed "$bench" dbf "$file")"
  else
    read -r s _ <<<"$(timed "$bench" dbf "$file")"
    read -r r _ <<<"$(timed "$BENCH_PYTHON" "$work/read_dbf.py" "$file")"
  fi
  echo "$r" >> "$work/ref.txt"; echo "$s" >> "$work/ours.txt"
  awk -v a="$s" -v b="$r" 'BEGIN{printf "%.3f\n", a/b}' >> "$work/ratio.txt"
done
echo "dbf against a plain Python reader: ours $(stats < "$work/ours.txt") s, Python $(stats < "$work/ref.txt") s"
echo "  ratio ours/Python $(stats < "$work/ratio.txt") (target at most 0.5)"
