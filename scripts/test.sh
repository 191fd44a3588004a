#!/usr/bin/env bash
# Builds the suite twice (plain and with address and undefined-behaviour sanitizers) and runs every
# test in both. The second half runs whatever the first gave; both summaries are printed, and the
# script fails at the end when either half failed.
set -uo pipefail
cd "$(dirname "$0")/.."

processors=$(nproc)
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)

# How many tests run at once: most wait on the programs they run, on pipes and on syncs far more
# than they compute, so three per processor keep the processors busy; and as many as memory
# holds, at what one test takes with the programs it runs ($1 MB).
parallel() {
  local by_cpu=$((processors * 3)) by_memory=$((available_mb / $1))
  local n=$((by_cpu < by_memory ? by_cpu : by_memory))
  echo $((n < 1 ? 1 : n))
}

summaries=()
failed=0
passed_all=0
failed_all=0

# half NAME BUILD_DIR MB_PER_TEST TEST_ENVIRONMENT [cmake options...]
half() {
  local name=$1 dir=$2 mb=$3 environment=$4
  shift 4
  local tests log status
  tests=$(parallel "$mb")
  log=$(mktemp)
  echo "== $name: build in $dir"
  local begun=$SECONDS
  if ! { cmake -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir"; }; then
    summaries+=("$name: the build failed")
    failed=1
    return
  fi
  echo "== $name: tests, $tests at once ($processors processors, $available_mb MB available)"
  local built=$(( SECONDS - begun )) start=$SECONDS
  (cd "$dir" && env $environment ctest --output-on-failure -j "$tests") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local took=$(( SECONDS - start ))
  # ctest's own closing lines: the share passed, and the tests that failed.
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  summaries+=("$name: ${summary:-no ctest summary} (status $status; build ${built} s, tests ${took} s)")
  while IFS= read -r line; do summaries+=("  $line"); done < <(sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ')
  local total failures
  total=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2/p' "$log" | tail -1)
  failures=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1/p' "$log" | tail -1)
  if [ -n "$total" ]; then
    passed_all=$((passed_all + total - failures))
    failed_all=$((failed_all + failures))
  fi
  [ "$status" -eq 0 ] || failed=1
  rm -f "$log"
}

half plain build 300 ""
half sanitizers build-asan 700 "ASAN_OPTIONS=detect_leaks=1" -DSUITE_SANITIZE=ON -DSUITE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

echo
echo "== summary"
for s in "${summaries[@]}"; do echo "$s"; done
echo "tests: $passed_all passed, $failed_all failed"
exit $failed
