#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, leak check on) and runs each one for a
# bounded time from its seed corpus in fuzz/corpus/. Fails on any crash, hang,
# leak, sanitizer report or broken property, and keeps the input that caused
# it in the work folder it names.
# Usage: scripts/ci/fuzz.sh [TARGET...]   (default: every target)
# Environment: PUFFY_FUZZ_TOTAL_SECONDS shared out between the targets run
#              (default 120, as CI runs it), or PUFFY_FUZZ_SECONDS for each
#              target; PUFFY_FUZZ_BUILD_DIR (default build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PUFFY_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc 2>/dev/null || echo 2)"

# The game's packages, clang with libFuzzer and the sanitizer runtimes, and
# the symbolizer for readable reports.
"$root/scripts/lib/install_packages.sh" cmake make g++ pkg-config python3 libsdl2-dev xfonts-shinonome pcf2bdf \
    libpng-dev libinih-dev nettle-dev clang libclang-rt-14-dev llvm

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DPUFFY_FUZZ=ON -DBUILD_TESTING=OFF -DPUFFY_BENCHMARKS=OFF -DPUFFY_WERROR=ON >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
    for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"
# Each target a slice of one bounded total, so more targets do not make CI longer.
total="${PUFFY_FUZZ_TOTAL_SECONDS:-120}"
seconds="${PUFFY_FUZZ_SECONDS:-$((total / ${#targets[@]} > 0 ? total / ${#targets[@]} : 1))}"

work="$(mktemp -d "${TMPDIR:-/tmp}/puffy_fuzz_run_XXXXXX")"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
failed=()
for target in "${targets[@]}"; do
    echo "== fuzz_$target for $seconds s"
    mkdir -p "$work/$target/corpus"
    # New inputs go to the work corpus; the seeds in the repository stay as they are.
    if ! "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$target/" \
        "$work/$target/corpus" "$root/fuzz/corpus/$target" >"$work/$target/log" 2>&1; then
        tail -n 60 "$work/$target/log"
        failed+=("$target")
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/$target/log" || true
    fi
done
if ((${#failed[@]} > 0)); then
    echo "fuzzing found faults in: ${failed[*]} (inputs and logs in $work)" >&2
    exit 1
fi
rm -rf "$work"
echo "fuzzing: no findings in ${#targets[@]} targets"
