#!/usr/bin/env bash
# Builds the libFuzzer targets into BUILD_DIR (configured with clang if it is new) and runs every
# fuzzer of BUILD_DIR/bin/fuzz for SECONDS each, JOBS of them at a time (default: all at once).
# Each starts from its seed corpus and past findings in the repository, read-only; what it adds
# goes to BUILD_DIR/fuzz-corpus/<target>, and a finding to BUILD_DIR/fuzz-artifacts/<target>/.
# Fails when any target reports. With MAX_RUNS set, a target also stops after that many runs.
# Usage: [MAX_RUNS=N] fuzz/run-fuzzers.sh BUILD_DIR SECONDS [JOBS]
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS [JOBS]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
jobs=${3:-0}
runs=()
[[ -n "${MAX_RUNS:-}" ]] && runs=(-runs="$MAX_RUNS")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_FUZZ=ON -DPELMORA_QT=OFF -DPELMORA_TESTS=OFF -DPELMORA_BENCH=OFF
fi
cmake --build "$build_dir" --target fuzzers

shopt -s nullglob
fuzzers=()
for fuzzer in "$build_dir"/bin/fuzz/*; do
  [[ -f "$fuzzer" && -x "$fuzzer" ]] && fuzzers+=("$fuzzer")
done
if [[ ${#fuzzers[@]} -eq 0 ]]; then
  echo "no fuzzers in $build_dir/bin/fuzz" >&2
  exit 1
fi
[[ "$jobs" -gt 0 ]] || jobs=${#fuzzers[@]}
logs="$build_dir/fuzz-logs"
mkdir -p "$logs"

run_one() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer")
  local corpus="$build_dir/fuzz-corpus/$name" artifacts="$build_dir/fuzz-artifacts/$name/"
  local seeds=()
  for dir in "$source_dir/fuzz/$name/corpus" "$source_dir/fuzz/$name/findings"; do
    [[ -d "$dir" ]] && seeds+=("$dir")
  done
  mkdir -p "$corpus" "$artifacts"
  if "$fuzzer" -max_total_time="$seconds" "${runs[@]}" -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1; then
    echo "== $name: $(grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$logs/$name.log" |
      awk '{printf "%s %s  ", $1, $2}')"
  else
    echo "== $name: REPORTED, see $logs/$name.log and $artifacts" >&2
    tail -n 40 "$logs/$name.log" >&2
    return 1
  fi
}

failed=0
running=0
for fuzzer in "${fuzzers[@]}"; do
  run_one "$fuzzer" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [[ $running -gt 0 ]]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [[ $failed -ne 0 ]]; then
  echo "== a fuzzer reported" >&2
  exit 1
fi
echo "== every fuzzer ran without a finding"
