#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each, starting from its
# seed corpus in tests/fuzz/corpus/<name> (when there is one) in a scratch copy:
#   tools/fuzz.sh [name...]      the targets named (bus, rom, ... or bus_fuzz), else all
# Each target runs FUZZ_RUNS executions or FUZZ_SECONDS seconds, whichever ends first
# (with neither: one million executions). Fails on the first target that finds a crash,
# a leak, a hang or a sanitizer report; its input is kept.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
if [ -z "$FUZZ_RUNS" ] && [ -z "$FUZZ_SECONDS" ]; then FUZZ_RUNS=1000000; fi
# FUZZ_NO_BUILD=1: run what build-fuzz holds (several runs of the script at once).
if [ -z "$FUZZ_NO_BUILD" ]; then
    CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} cmake -S . -B build-fuzz -DZUV_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
fi

if [ $# -eq 0 ]; then
    set -- $(cd build-fuzz/tests/fuzz && ls -- *_fuzz)
fi

run_target() {
    name=${1%_fuzz}
    target=$root/build-fuzz/tests/fuzz/${name}_fuzz
    [ -x "$target" ] || { echo "fuzz: no target $name"; return 1; }
    work=$(mktemp -d)
    mkdir "$work/corpus"
    [ -d "$root/tests/fuzz/corpus/$name" ] && cp "$root/tests/fuzz/corpus/$name"/* "$work/corpus/"
    case $name in
        rom) max_len=36000 ;;
        disk_image) max_len=12000 ;;
        snapshot) max_len=131072 ;;
        *) max_len=4096 ;;
    esac
    limit=
    [ -n "$FUZZ_RUNS" ] && limit="-runs=$FUZZ_RUNS"
    [ -n "$FUZZ_SECONDS" ] && limit="$limit -max_total_time=$FUZZ_SECONDS"
    echo "fuzz: $name ($limit)"
    # Standard output (the drive's and the monitor's messages) is closed; a hang is any
    # input that takes 30 seconds.
    if ! (cd "$work" && "$target" $limit -max_len=$max_len -timeout=30 -close_fd_mask=1 \
            -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >log 2>&1); then
        tail -n 60 "$work/log"
        echo "fuzz: $name failed; the input is kept in $work"
        return 1
    fi
    grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^Done" "$work/log" |
        sed "s/^/fuzz: $name: /"
    rm -rf "$work"
}

for t in "$@"; do run_target "$t"; done
