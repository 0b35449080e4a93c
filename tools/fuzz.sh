#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a number of
# executions (FUZZ_RUNS, default one million), starting from an empty corpus. Fails on
# the first target that finds a crash.
set -e
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-1000000}
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} cmake -S . -B build-fuzz -DZUV_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"
for target in "$(pwd)"/build-fuzz/tests/fuzz/*_fuzz; do
    echo "fuzz: $target, $runs runs"
    work=$(mktemp -d)
    if ! (cd "$work" && "$target" -runs="$runs" -max_len=12000 -print_final_stats=1 >log 2>&1 || exit 1); then
        tail -n 60 "$work/log"
        echo "fuzz: $target failed; the input is kept in $work"
        exit 1
    fi
    tail -n 12 "$work/log"
    rm -rf "$work"
done
