#!/usr/bin/env bash
# Builds optimised and runs the import benchmark; writes bench/RESULTS.md.
#   bash bench/run.sh [--baseline OLD_IMPORT_BENCH] [--baseline-program OLD_KEPLA_MIGRATOR] [--runs N] [--many-sets]
# With a baseline (or BASELINE=...), an older build's import_bench runs each
# case in turn with this one, and the report gives both and the speed-up; its
# kepla-migrator is taken from beside it unless --baseline-program names it.
# --many-sets runs only the section on many sets and declared bin counts and
# prints it, leaving bench/RESULTS.md as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline="${BASELINE:-}"
baseline_program=""
runs="${RUNS:-}"
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    --baseline-program) baseline_program="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --many-sets) only="--many-sets"; shift ;;
    *) echo "usage: bash bench/run.sh [--baseline OLD_IMPORT_BENCH] [--baseline-program OLD_KEPLA_MIGRATOR] [--runs N] [--many-sets]" >&2
       exit 2 ;;
  esac
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLA_TESTS=OFF >/dev/null
cmake --build build-bench --target import_bench kepla-migrator >/dev/null
args=(--name "$(git rev-parse --short HEAD 2>/dev/null || echo new)")
[ -n "$runs" ] && args+=(--runs "$runs")
if [ -n "$baseline" ]; then
  baseline="$(readlink -f "$baseline")"
  # The older build is named by the commit of the checkout it was built in.
  old="$(git -C "$(dirname "$baseline")" rev-parse --short HEAD 2>/dev/null || echo old)"
  [ "$old" = "${args[1]}" ] && old="old"
  args+=(--baseline "$baseline" --baseline-name "$old")
fi
[ -n "$baseline_program" ] && args+=(--baseline-program "$(readlink -f "$baseline_program")")
if [ -n "$only" ]; then
  ./build-bench/bench/import_bench "${args[@]}" "$only"
else
  ./build-bench/bench/import_bench "${args[@]}" bench/RESULTS.md
fi
