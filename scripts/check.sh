#!/usr/bin/env bash
# Builds and runs every check, each stage in its own build folder, stopping at
# the first that fails.
# Usage: scripts/check.sh [stage...]   stages: lint locks test asan tsan fuzz (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(lint locks test asan tsan fuzz)
fuzz_runs=${FUZZ_RUNS:-50000}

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
whole_run() {
  local program folder
  program=$(realpath "$1/printsim")
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  (cd "$folder" && "$program" >/dev/null)
  rm -rf "$folder"
}

stage_lint() {
  local sources
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h')
  clang-format --dry-run --Werror "${sources[@]}"
  cmake -S . -B build-lint -DPRINTSIM_TESTS=OFF >/dev/null
  local log
  log=$(mktemp)
  # clang-tidy's findings and errors are all shown when it fails; a clean run
  # only counts its warnings on stderr.
  if ! git ls-files --cached --others --exclude-standard 'platform/*.cc' 'service/*.cc' \
    'runner/*.cc' | xargs -P "$(nproc)" -n 1 clang-tidy -p build-lint --quiet >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "    clang-format and clang-tidy: clean"
}

# Every target built by clang with its thread-safety analysis, warnings as
# errors: a shared field touched without its lock fails the build.
stage_locks() {
  scripts/build.sh build-locks -DCMAKE_CXX_COMPILER=clang++ -DPRINTSIM_THREAD_SAFETY=ON \
    -DPRINTSIM_TESTS=ON -DPRINTSIM_BENCH=ON
  echo "    clang -Wthread-safety -Werror: clean"
}

stage_test() {
  scripts/build.sh build -DPRINTSIM_TESTS=ON
  run_tests build
}

stage_asan() {
  scripts/build.sh build-asan -DPRINTSIM_SANITIZE=address,undefined
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_tests build-asan
}

stage_tsan() {
  scripts/build.sh build-tsan -DPRINTSIM_SANITIZE=thread
  local options=halt_on_error=1:second_deadlock_stack=1
  TSAN_OPTIONS=$options run_tests build-tsan
  TSAN_OPTIONS=$options whole_run build-tsan
  echo "    whole run under ThreadSanitizer: clean"
}

stage_fuzz() {
  scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPRINTSIM_FUZZ=ON -DPRINTSIM_TESTS=OFF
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

for stage in "${stages[@]}"; do
  start=$SECONDS
  echo "== $stage"
  "stage_$stage"
  echo "== $stage passed ($((SECONDS - start)) s)"
done
