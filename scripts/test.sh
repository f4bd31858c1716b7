#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer), starts the test servers, runs CTest, stops the
# servers and exits with CTest's status. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${VDX_BUILD_DIR:-$root/build/test}
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDX_SANITIZE=ON -DVDX_SHARED_LIBS=ON -DVDX_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

servers=$(bash scripts/test-servers.sh start)
log=$(mktemp)
trap 'rm -f "$log"; bash "$root/scripts/test-servers.sh" stop "$servers"' EXIT
# shellcheck disable=SC1091
source "$servers/env"
# The servers were started here, so a test that cannot reach them fails.
export VDX_REQUIRE_SERVERS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# GCC 12's LeakSanitizer can itself crash at a program's exit, while it
# stops the program's threads to look for leaks ("Tracer caught signal 11"),
# after every check of the test has passed. Only when that happened are the
# failed tests run once more, and the run passes only if they all pass then.
run_ctest() {
  local result
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  result=${PIPESTATUS[0]}
  if [ "$result" -ne 0 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
     grep -q 'Tracer caught signal' "$log"; then
    echo "LeakSanitizer crashed at a test's exit: running the failed tests once more"
    ctest --test-dir "$build" --output-on-failure --rerun-failed "$@"
    result=$?
  fi
  return "$result"
}

set +e
run_ctest "$@"
status=$?
# Dates and times must never pass through the local time zone, which only
# a zone with daylight saving or an offset that is no whole hour shows: the
# date, time and IMPORT tests run once more under Berlin (skips 02:00-03:00),
# Sao Paulo (skipped midnight), Kolkata (+05:30, east) and St. John's
# (-03:30, west; both with local mean times off UTC by seconds before 1906
# and 1935), and under a locale whose short date has a two-digit year
# (de_DE: dd.MM.yy), on a whole run only.
if [ $# -eq 0 ]; then
  zoned='backends/tst_datetimes|platform/tst_conversions|platform/tst_sqlreaders|textxml/tst_dateutils'
  zoned+='|textxml/tst_txtfile|foundation/tst_import$|workspace/tst_importwizardservers'
  # Dates shown, exported, typed into cells and stored again.
  zoned+='|workspace/tst_export$|workspace/tst_celledits_window'
  for zone in Europe/Berlin America/Sao_Paulo Asia/Kolkata America/St_Johns; do
    echo "Date, time and IMPORT tests under TZ=$zone"
    TZ=$zone run_ctest -R "$zoned" || status=1
  done
  echo "Date, time and IMPORT tests under LANG=de_DE.UTF-8"
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 run_ctest -R "$zoned" || status=1
fi
set -e
exit $status
