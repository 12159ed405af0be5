#!/usr/bin/env bash
# Builds the libFuzzer targets into BUILD_DIR (configured with clang if it is new) and runs every
# fuzzer found in BUILD_DIR/bin/fuzz for SECONDS each (default 20). Stops at the first finding.
# Usage: fuzz/run-fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build_dir=$1
seconds=${2:-20}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_FUZZ=ON -DPELMORA_QT=OFF -DPELMORA_TESTS=OFF -DPELMORA_BENCH=OFF
fi
cmake --build "$build_dir" --target fuzzers

shopt -s nullglob
fuzzers=("$build_dir"/bin/fuzz/*)
if [[ ${#fuzzers[@]} -eq 0 ]]; then
  echo "no fuzzers in $build_dir/bin/fuzz" >&2
  exit 1
fi
for fuzzer in "${fuzzers[@]}"; do
  [[ -f "$fuzzer" && -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  corpus="$build_dir/fuzz-corpus/$name"
  artifacts="$build_dir/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $name: $seconds s"
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus"
done
echo "== every fuzzer ran without a finding"
