#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole test suite a second time under AddressSanitizer (leak check
# on) and UndefinedBehaviorSanitizer, and runs it. Any report fails the run;
# leaks inside the system's libraries are listed in tests/lsan.supp.
# Environment: PUFFY_SANITIZE_BUILD_DIR (default build-sanitize).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PUFFY_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="$(nproc 2>/dev/null || echo 2)"

# The packages of the ordinary build (the sanitizer runtimes come with g++);
# that build is left as it is when it is up to date.
"$root/scripts/setup.sh" >/dev/null
# PUFFY_CHECK_POLL_GATE: every poll point also checks that the gate its inline
# test reads is up to date.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="$flags -DPUFFY_CHECK_POLL_GATE"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DPUFFY_BENCHMARKS=OFF -DPUFFY_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
