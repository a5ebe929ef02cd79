#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# Builds the fuzz targets with clang in build/fuzz (or $QUILLON_FUZZ_DIR) and runs each for a
# bounded time, starting from the seed corpus in tests/fuzz/corpus. Exits non-zero on a crash, a
# sanitizer report or a broken invariant; the input that caused it is left in <tree>/artifacts.
#
#   tests/fuzz/run.sh [SECONDS]    run time of each target (default 60)
set -euo pipefail

cd "$(dirname "$(readlink -f "$0")")/../.."

seconds=${1:-60}
dir=${QUILLON_FUZZ_DIR:-build/fuzz}

# Debug keeps Qt's own bounds assertions; -O1 keeps the run fast enough to find something.
cmake -S . -B "$dir" -G Ninja -DQUILLON_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
cmake --build "$dir" --target fuzz_settings

# New inputs found during the run go to the tree's own corpus; the seeds stay as committed.
mkdir -p "$dir/corpus/settings" "$dir/artifacts"
echo "== Fuzzing the settings file for ${seconds} s"
# The fuzzer's progress lines go to a log; on failure its end is shown, otherwise the totals.
log="$dir/fuzz_settings.log"
# Inputs up to 64 KiB from the start (len_control=0; by default the limit grows too slowly to get
# there in a short run): long lines and many sections, beyond the few hundred bytes of a real file.
if ! "$dir/tests/fuzz/fuzz_settings" -max_total_time="$seconds" -max_len=65536 -len_control=0 \
    -timeout=10 -rss_limit_mb=2048 -dict=tests/fuzz/settings.dict \
    -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
    "$dir/corpus/settings" tests/fuzz/corpus >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "Fuzzing the settings file failed; the input is in $dir/artifacts" >&2
    exit 1
fi
grep -E '^(Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
