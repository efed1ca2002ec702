#!/usr/bin/env bash
# Builds the migrator and its broken-input fault tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, and runs that table of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DKEPLA_SANITIZE=ON -DKEPLA_WERROR="${KEPLA_WERROR:-OFF}" >/dev/null
cmake --build build-asan -j "$(nproc)" --target faults_input_test
# The migrator inherits these settings from the test.
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir build-asan -R 'BadVersion4Input' --output-on-failure -j "$(nproc)" --timeout 600
