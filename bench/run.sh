#!/usr/bin/env bash
# Builds optimised and runs the import benchmark; writes bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLA_TESTS=OFF >/dev/null
cmake --build build-bench --target import_bench >/dev/null
./build-bench/bench/import_bench bench/RESULTS.md
