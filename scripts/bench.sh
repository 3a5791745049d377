#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds in Release when needed, then runs the benchmarks of the
# machine's hot paths on the headless host. Arguments go to the benchmark
# program, for example --benchmark_filter=Paint or --benchmark_repetitions=5.
# Environment: PUFFY_BUILD_DIR (default build-release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"

PUFFY_BUILD_DIR="$build_dir" PUFFY_BUILD_TYPE=Release "$root/scripts/setup.sh"
# The target exists only when CMake found Google Benchmark.
if ! cmake --build "$build_dir" --target puffy_bench -j "$(nproc 2>/dev/null || echo 2)"; then
    echo "could not build puffy_bench: is Google Benchmark (libbenchmark-dev) installed?" >&2
    exit 1
fi
exec "$build_dir/puffy_bench" "$@"
