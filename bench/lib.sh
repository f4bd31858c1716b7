# Shared by the bench scripts (sourced). Both sides are timed the same way:
# whole process against whole process, wall time and peak memory, the pair
# run several times so that a slow moment of the machine hits both, which
# side goes first alternating from pair to pair; the ratios (ours /
# reference) are printed as min and median.
#
#   bench_pair NAME RUNS REF_ARRAY OUR_ARRAY [RAW_BYTES] [TARGET] [BASE_ARRAY]
#
# When BENCH_PREP names a function, it is called before every run, untimed,
# with "ref" or "ours" (to lay out fresh files for a run that changes them).
#
# REF_ARRAY and OUR_ARRAY name bash arrays holding one command each (its
# output is thrown away, its input is empty so nothing can wait for a
# login; a failing run stops the script). With RAW_BYTES the peak memory of
# ours is also given against the raw size of the values. TARGET is printed
# beside the time ratio. BASE_ARRAY names the same program doing the same
# with an (almost) empty result: the peak above its peak is what the values
# took, also given against the raw size.

BENCH_RUNS=${BENCH_RUNS:-7}

# The release build the benchmarks run; sets $build. By default it is a
# folder of its own, build-bench beside the sources, configured here
# (Release, no sanitizers, no tests) and brought up to date for the named
# targets. A folder named by VDX_BENCH_BUILD_DIR is used as it is: never
# configured or built into (a shared build stays as its owner left it); a
# named target it does not hold stops the script with the command that
# builds it, and a build that is not a plain release build is said before
# the figures.
#   bench_build ROOT TARGET...
bench_build() {
  local src=$1
  shift
  if [ -n "${VDX_BENCH_BUILD_DIR:-}" ]; then
    build=$VDX_BENCH_BUILD_DIR
    local cache=$build/CMakeCache.txt
    [ -f "$cache" ] || { echo "VDX_BENCH_BUILD_DIR: $build is not a configured build folder" >&2; exit 1; }
    local type sanitize= target missing=
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
    grep -q '^VDX_SANITIZE:[A-Z]*=ON$' "$cache" && sanitize=" with sanitizers"
    if [ "$type" != Release ] || [ -n "$sanitize" ]; then
      echo "note: $build is a ${type:-default} build$sanitize, not a plain release build: its figures are not the program's" >&2
    fi
    for target in "$@"; do
      [ -x "$build/bench/$target" ] || missing="$missing $target"
    done
    if [ -n "$missing" ]; then
      echo "VDX_BENCH_BUILD_DIR: $build does not hold$missing; build it there first:" >&2
      echo "  cmake --build $build --target$missing" >&2
      exit 1
    fi
    return 0
  fi
  build=$src/build-bench
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_SANITIZE=OFF -DVDX_BUILD_TESTS=OFF \
        -DVDX_BUILD_BENCH=ON >/dev/null
  local log
  log=$(mktemp)
  if ! cmake --build "$build" --target "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# BENCH_CORES (a taskset list such as 0-3) pins every timed run of both
# sides to the same cores, so that neither side gets more of a loaded
# machine; bench_cores_count gives how many cores that is (all when unset).
bench_pin=()
if [ -n "${BENCH_CORES:-}" ]; then
  command -v taskset >/dev/null || { echo "BENCH_CORES needs taskset (util-linux)" >&2; exit 1; }
  bench_pin=(taskset -c "$BENCH_CORES")
fi
bench_cores_count() {
  if [ ${#bench_pin[@]} -gt 0 ]; then "${bench_pin[@]}" nproc; else nproc; fi
}

# Stops the script when a tool it runs is missing: a bench measures, it
# installs nothing (scripts/deps.sh does).
#   bench_need TOOL...
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
}

# Whether run I (from 1) of a pair runs the reference first: odd runs do,
# even runs run ours first, so that neither side always finds the caches as
# the other left them.
#   bench_ref_first I
bench_ref_first() { (( $1 % 2 == 1 )); }

# The Python interpreter of the system: a python3 earlier on the PATH can be
# a wrapper that takes seconds to start, which would time the wrapper.
BENCH_PYTHON=${BENCH_PYTHON:-/usr/bin/python3}

# Runs the command in the named array; prints "seconds kilobytes". Its
# output goes to OUT_FILE when one is given, else it is thrown away.
#   bench_measure ARRAY [OUT_FILE]
bench_measure() {
  local -n command=$1
  local out=${2:-/dev/null}
  local log
  log=$(mktemp)
  local t0 t1
  t0=$(date +%s.%N)
  if ! "${bench_pin[@]}" /usr/bin/time -f "%M" -o "$log.mem" "${command[@]}" >"$out" 2>"$log" </dev/null; then
    echo "failed: ${command[*]}" >&2
    cat "$log" >&2
    rm -f "$log" "$log.mem"
    return 1
  fi
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v k="$(tail -n 1 "$log.mem")" 'BEGIN { printf "%.3f %d\n", b - a, k }'
  rm -f "$log" "$log.mem"
}

# min and median of numbers on stdin, one a line.
bench_stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f\n", v[1], m }'
}

bench_pair() {
  # The arrays are named by the caller (often "ref" and "ours"): the locals
  # here must not take those names, or the names would point at them.
  local name=$1 runs=$2 ref_array=$3 our_array=$4 raw=${5:-} target=${6:-} base_array=${7:-}
  local i r o rs rk os ok
  local times
  times=$(mktemp)
  for i in $(seq 1 "$runs"); do
    if bench_ref_first "$i"; then
      [ -z "${BENCH_PREP:-}" ] || "$BENCH_PREP" ref
      r=$(bench_measure "$ref_array") || exit 1
      [ -z "${BENCH_PREP:-}" ] || "$BENCH_PREP" ours
      o=$(bench_measure "$our_array") || exit 1
    else
      [ -z "${BENCH_PREP:-}" ] || "$BENCH_PREP" ours
      o=$(bench_measure "$our_array") || exit 1
      [ -z "${BENCH_PREP:-}" ] || "$BENCH_PREP" ref
      r=$(bench_measure "$ref_array") || exit 1
    fi
    read -r rs rk <<<"$r"
    read -r os ok <<<"$o"
    echo "$rs $rk $os $ok" >>"$times"
  done
  local ref_t our_t ratio_t ref_m our_m
  ref_t=$(awk '{ print $1 }' "$times" | bench_stats)
  our_t=$(awk '{ print $3 }' "$times" | bench_stats)
  ratio_t=$(awk '{ if ($1 > 0) print $3 / $1 }' "$times" | bench_stats)
  ref_m=$(awk '{ print $2 / 1024 }' "$times" | bench_stats)
  our_m=$(awk '{ print $4 / 1024 }' "$times" | bench_stats)
  echo "$name ($runs pairs, min / median)"
  printf '  reference: %s s   peak %s MiB\n' "$(tr ' ' '/' <<<"$ref_t")" "$(tr ' ' '/' <<<"$ref_m")"
  printf '  ours:      %s s   peak %s MiB\n' "$(tr ' ' '/' <<<"$our_t")" "$(tr ' ' '/' <<<"$our_m")"
  printf '  time ratio ours/reference: %s%s\n' "$(tr ' ' '/' <<<"$ratio_t")" "${target:+  (target $target)}"
  if [ -n "$raw" ]; then
    awk -v raw="$raw" '{ print $4 * 1024 / raw }' "$times" | bench_stats |
      awk -v raw="$raw" '{ printf "  peak memory / raw values (%.1f MiB): %.2f / %.2f\n", raw / 1048576, $1, $2 }'
    if [ -n "$base_array" ]; then
      # The smallest baseline of a few runs: what the program takes anyway.
      local b k=
      for i in 1 2 3; do
        b=$(bench_measure "$base_array") || exit 1
        b=${b#* }
        if [ -z "$k" ] || [ "$b" -lt "$k" ]; then k=$b; fi
      done
      awk -v raw="$raw" -v k="$k" '{ print ($4 - k) * 1024 / raw }' "$times" | bench_stats |
        awk -v k="$k" '{ printf "  peak above the empty result (%.1f MiB) / raw values: %.2f / %.2f\n", k / 1024, $1, $2 }'
    fi
  fi
  rm -f "$times"
}

# The table t of ROWS rows x 12 mixed columns (numbers, short texts, NULLs,
# text beyond ASCII, a timestamp with microseconds and an exact decimal, as
# users' tables have) in an SQLite file or on the PostgreSQL server, and the
# raw size of its values: 8 bytes per number, timestamp and decimal, the
# UTF-8 bytes of each text, nothing for NULL.
#   bench_sqlite_table FILE ROWS
#   bench_sqlite_raw FILE
#   bench_pg_table PSQL_ARRAY ROWS      (psql with -qAt and the server's options)
#   bench_pg_raw PSQL_ARRAY
bench_columns="id, qty, price, ratio, code, name, note, dt, flag, extra, ts, amount"
bench_sqlite_table() {
  sqlite3 "$1" <<SQL
CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, price REAL, ratio REAL, code TEXT,
                name TEXT, note TEXT, dt TEXT, flag INTEGER, extra TEXT, ts TIMESTAMP(6), amount NUMERIC(12,2));
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $2)
INSERT INTO t SELECT x, x % 1000, x * 0.25, 1.0 / x, printf('C%06d', x % 100000),
       'customer ' || (x % 5000), CASE WHEN x % 3 = 0 THEN NULL ELSE 'note number ' || x END,
       date('2000-01-01', '+' || (x % 9000) || ' days'), x % 2,
       CASE WHEN x % 10 = 0 THEN 'é' || hex(x) ELSE NULL END,
       datetime('2000-01-01', '+' || (x * 37) || ' seconds') || printf('.%06d', x % 1000000),
       round((x % 100000) * 1.01, 2)
FROM c;
SQL
}
bench_sqlite_raw() {
  sqlite3 "$1" "SELECT 8 * 7 * COUNT(*) + SUM(length(CAST(code AS BLOB))) + SUM(length(CAST(name AS BLOB)))
                + IFNULL(SUM(length(CAST(note AS BLOB))), 0) + SUM(length(CAST(dt AS BLOB)))
                + IFNULL(SUM(length(CAST(extra AS BLOB))), 0) FROM t"
}
bench_pg_table() {
  local -n psql_command=$1
  "${psql_command[@]}" >/dev/null <<SQL
DROP TABLE IF EXISTS t;
CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, price DOUBLE PRECISION, ratio DOUBLE PRECISION, code TEXT,
                name TEXT, note TEXT, dt TEXT, flag INTEGER, extra TEXT, ts TIMESTAMP(6), amount NUMERIC(12,2));
INSERT INTO t SELECT x, x % 1000, x * 0.25, 1.0 / x, 'C' || lpad((x % 100000)::text, 6, '0'),
       'customer ' || (x % 5000), CASE WHEN x % 3 = 0 THEN NULL ELSE 'note number ' || x END,
       to_char(date '2000-01-01' + (x % 9000), 'YYYY-MM-DD'), x % 2,
       CASE WHEN x % 10 = 0 THEN 'é' || upper(to_hex(x)) ELSE NULL END,
       timestamp '2000-01-01' + x * interval '37 seconds' + (x % 1000000) * interval '1 microsecond',
       round((x % 100000) * 1.01, 2)
FROM generate_series(1, $2) AS x;
VACUUM ANALYZE t;
SQL
}
bench_pg_raw() {
  local -n psql_command=$1
  "${psql_command[@]}" -c "SELECT 8 * 7 * COUNT(*) + SUM(OCTET_LENGTH(code)) + SUM(OCTET_LENGTH(name))
      + COALESCE(SUM(OCTET_LENGTH(note)), 0) + SUM(OCTET_LENGTH(dt)) + COALESCE(SUM(OCTET_LENGTH(extra)), 0) FROM t"
}

# Stops the script when the two sides did not produce the same result.
#   bench_same WHAT REF_RESULT OUR_RESULT
bench_same() {
  if [ "$2" != "$3" ]; then
    printf '%s differs: reference "%s", ours "%s"\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}
