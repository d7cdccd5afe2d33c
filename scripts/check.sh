#!/usr/bin/env bash
# Builds and runs every check, each stage in its own build folder, stopping at
# the first that fails.
# Usage: scripts/check.sh [stage...]
#   stages: lint locks test sweep asan tsan fuzz windows winstress (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(lint locks test sweep asan tsan fuzz windows winstress)
fuzz_runs=${FUZZ_RUNS:-100000}
sweep_seeds=${SWEEP_SEEDS:-5000}
sweep_fault_seeds=${SWEEP_FAULT_SEEDS:-2500}
sweep_bound=${SWEEP_BOUND:-2}
sweep_fault_bound=${SWEEP_FAULT_BOUND:-1}

scripts/setup.sh

# Runs ctest in a build folder and prints its closing count.
run_tests() {
  local folder=$1 log
  log=$(mktemp)
  if ! ctest --test-dir "$folder" -j "$(nproc)" --output-on-failure --timeout 600 >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  grep -E 'tests passed' "$log" | sed 's/^/    /'
  rm -f "$log"
}

# Runs the program of a build folder once in a scratch folder with the
# sample files.
# Further arguments go to the program.
whole_run() {
  local program folder
  program=$(realpath "$1/printsim")
  shift
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  (cd "$folder" && "$program" "$@" >/dev/null)
  rm -rf "$folder"
}

stage_lint() {
  local sources
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h')
  clang-format --dry-run --Werror "${sources[@]}"
  # A folder that another generator made (the presets were once Makefiles')
  # is made anew; any other failure is shown by the second try.
  if ! cmake --preset lint >/dev/null 2>&1; then
    rm -rf build-lint/CMakeCache.txt build-lint/CMakeFiles
    cmake --preset lint >/dev/null
  fi
  local log
  log=$(mktemp)
  # clang-tidy's findings and errors are all shown when it fails; a clean run
  # only counts its warnings on stderr.
  # The Windows halves of platform/ are linted by no Linux build.
  if ! git ls-files --cached --others --exclude-standard 'platform/*.cc' 'text/*.cc' 'service/*.cc' \
    'trace/*.cc' 'run/*.cc' 'runner/*.cc' 'console/*.cc' | grep -v '_win32\.cc$' |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build-lint --quiet >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "    clang-format and clang-tidy: clean"
  scripts/module_circles.sh
}

# Every target built by clang with its thread-safety analysis, warnings as
# errors: a shared field touched without its lock fails the build.
stage_locks() {
  scripts/build.sh locks
  echo "    clang -Wthread-safety -Werror: clean"
}

stage_test() {
  scripts/build.sh default
  run_tests build
}

# Every concurrency scenario under SWEEP_SEEDS seeds (1000) of each
# schedule (a random walk, priorities, the machine-like default), then under
# SWEEP_FAULT_SEEDS (500) of the walk and of priorities whose seeds also
# choose the platform calls that fail (--faults); every schedule within
# SWEEP_BOUND (2) deviations of the bounded one for the whole run, the stops
# against prints and the worker's end; and 100 seeds of the walk on system
# threads instead of fibers; each single fault with the schedules near the
# bounded one (--fault-each). Each is split into parts (--part) so that the
# processes fill the cores; in each part the first seeds run twice and must
# make the same choices and print the same. A violation prints its seed (its
# faults, its deviations) and the command that replays it, and leaves its
# trace and timeline in build/sweep-stories. The parts' reports are then
# judged as one: a state that a scenario claims and no run of a sweep
# reached fails the stage; the report (JSON lines) and the picture of
# outcomes and states against seeds are left in build/sweep-stories.
stage_sweep() {
  scripts/build.sh default
  local sweep work stories scenario schedule part parts
  sweep=$(realpath build/tests/printsim_sweep)
  stories=$(realpath build)/sweep-stories
  work=$(mktemp -d)
  local scenarios faultable
  mapfile -t scenarios < <("$sweep" --list-held)
  # A scenario whose every answer a model predicts takes no faults.
  mapfile -t faultable < <("$sweep" --list-faultable)
  parts=$(($(nproc) / (${#scenarios[@]} * 2)))
  [ "$parts" -ge 1 ] || parts=1
  # Each line: the log's name, then the sweep's arguments.
  {
    for scenario in "${scenarios[@]}"; do
      for schedule in walk pct machine; do
        for part in $(seq 0 $((parts - 1))); do
          echo "$scenario-$schedule-$part --scenario $scenario --schedule $schedule" \
            "--seeds $sweep_seeds --part $part/$parts --twice 20"
        done
      done
      if [[ " ${faultable[*]} " == *" $scenario "* ]]; then
        for schedule in walk pct; do
          for part in $(seq 0 $((parts - 1))); do
            echo "$scenario-$schedule-faults-$part --scenario $scenario --schedule $schedule" \
              "--seeds $sweep_fault_seeds --faults --part $part/$parts --twice 20"
          done
        done
      fi
      echo "$scenario-system-threads --scenario $scenario --schedule walk --seeds 100" \
        "--system-threads --twice 20"
    done
    for scenario in whole-run stop-print worker-end; do
      for part in $(seq 0 $(($(nproc) - 1))); do
        echo "$scenario-bounded-$part --scenario $scenario --schedule bounded" \
          "--bound $sweep_bound --part $part/$(nproc)"
      done
    done
    # Each single fault, each kind at each of its calls, with every schedule
    # near the bounded one: within SWEEP_FAULT_BOUND (1), but for the burst,
    # whose schedules within one deviation take minutes: its undeviated one.
    for scenario in stop-print worker-end large-input whole-run burst; do
      local bound=$sweep_fault_bound
      [ "$scenario" != burst ] || bound=0
      for part in $(seq 0 $(($(nproc) - 1))); do
        echo "$scenario-bounded-faults-$part --scenario $scenario --schedule bounded" \
          "--bound $bound --fault-each --part $part/$(nproc)"
      done
    done
  } | xargs -P "$(nproc)" -L 1 sh -c \
    'log=$1; shift; "$0" "$@" --stories "'"$stories"'" --report "'"$work"'/$log.jsonl" \
      >"'"$work"'/$log.log" 2>&1 || { touch "'"$work"'/failed"; mv "'"$work"'/$log.log" \
      "'"$work"'/$log.failed"; }' "$sweep"
  # A part that failed is shown whole: its violations, replays and stories.
  for log in "$work"/*.failed; do
    [ -e "$log" ] || continue
    echo "    $(basename "$log" .failed) failed:"
    sed 's/^/      /' "$log"
  done
  # The parts judged as one sweep: each scenario's claims over all its
  # seeds, the verdicts, the report and its picture beside the stories.
  mkdir -p "$stories"
  echo "    the parts together:"
  "$sweep" --verdict "$work"/*.jsonl --report "$stories/sweep-report.jsonl" \
    --picture "$stories/sweep-verdict.svg" | sed 's/^/    /' || touch "$work/failed"
  xmllint --noout "$stories/sweep-verdict.svg" && rsvg-convert "$stories/sweep-verdict.svg" \
    -o "$stories/sweep-verdict.png" || touch "$work/failed"
  echo "    report: $stories/sweep-report.jsonl  picture: $stories/sweep-verdict.svg (.png)"
  if [ -e "$work/failed" ]; then
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}

stage_asan() {
  scripts/build.sh asan
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_tests build-asan
}

stage_tsan() {
  scripts/build.sh tsan
  local options=halt_on_error=1:second_deadlock_stack=1
  TSAN_OPTIONS=$options run_tests build-tsan
  TSAN_OPTIONS=$options whole_run build-tsan
  TSAN_OPTIONS=$options whole_run build-tsan --virtual-time --seed 7
  echo "    whole run under ThreadSanitizer, in real and in virtual time: clean"
}

stage_fuzz() {
  scripts/build.sh fuzz
  local fuzzer
  for fuzzer in build-fuzz/fuzz/fuzz_*; do
    local name corpus work
    name=$(basename "$fuzzer")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    cp "$corpus"/* "$work"/
    "$fuzzer" -runs="$fuzz_runs" -max_len=4096 "$work" >"$work.log" 2>&1 || { cat "$work.log"; return 1; }
    echo "    $name: $(grep -E '^Done' "$work.log" || tail -n 1 "$work.log")"
    rm -rf "$work" "$work.log"
  done
}

# The 32-bit Windows build, its unit tests and one whole run of
# printsim.exe, under Wine.
stage_windows() {
  scripts/setup.sh g++-mingw-w64-i686-posix googletest wine wine32
  scripts/build.sh windows
  run_tests build-windows
}

# The thread-heavy Windows tests, many runs side by side under Wine with
# every core busy: sized to show a loss of one run in fifty.
stage_winstress() {
  scripts/setup.sh g++-mingw-w64-i686-posix googletest wine wine32
  scripts/build.sh windows
  # Eight side by side, but no more than the cores: with more, Wine itself
  # leaves threads hanging in its own waits on a starved machine.
  local side=8
  [ "$(nproc)" -ge 8 ] || side=$(nproc)
  bash tests/windows_stress.sh build-windows/tests/printsim_tests.exe "${STRESS_RUNS:-64}" "$side" |
    sed 's/^/    /'
  # Ten thousand requests from four threads, twice, one at a time: side by
  # side, Wine's own descriptors for the threads alive at once run out first.
  bash tests/windows_stress.sh build-windows/tests/printsim_tests.exe 2 1 \
    'JobConservationTest.EveryRequestIsPrintedStoppedOrRefused' | sed 's/^/    /'
}

for stage in "${stages[@]}"; do
  start=$SECONDS
  echo "== $stage"
  "stage_$stage"
  echo "== $stage passed ($((SECONDS - start)) s)"
done
