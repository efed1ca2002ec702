#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs the whole test suite there; the programs the end-to-end and fault tests start
# inherit the settings below, so a report from them fails the test that ran them.
#
# Left out, because the sanitizers change what they measure:
#   KilledImport.*  SIGKILL at points of a 10,000-clipping import's progress: its thirteen
#                   full imports would take most of CI's time under the sanitizers.
# Tests that need a real failed operator new (address-space limits, allocations larger than
# memory) skip themselves under AddressSanitizer, which ends the process there instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DKEPLA_SANITIZE=ON -DKEPLA_WERROR="${KEPLA_WERROR:-OFF}" >/dev/null
cmake --build build-asan -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# The window tests load GTK, whose libraries keep caches until the process ends.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600 -E '^KilledImport\.'
