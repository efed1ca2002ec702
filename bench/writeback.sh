#!/usr/bin/env bash
# The import of 10,000 clippings while another program's data waits unwritten on the store's
# file system: the one sync before the commit writes that back too. Prints, for each amount
# (MiB; default 0 500 2000), the median import time over RUNS runs (default 5) and the median
# time a sync of the file system takes for that amount alone.
#   bash bench/writeback.sh [MiB ...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLA_TESTS=OFF >/dev/null
cmake --build build-bench --target import_bench >/dev/null
bench="$PWD/build-bench/bench/import_bench"
runs="${RUNS:-5}"
amounts=("$@")
[ ${#amounts[@]} -gt 0 ] || amounts=(0 500 2000)
# On the file system of $TMPDIR, which then holds the store too.
work="$(mktemp -d "${TMPDIR:-/tmp}/kepla-writeback-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$bench" --prepare "$work/case" 20 10000 0
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { echo "$1 $2" | awk '{printf "%.3f", $1 - $2}'; }
echo "| other program's unwritten data | import s (median of $runs) | its write-back alone s |"
echo "|---|---|---|"
for mib in "${amounts[@]}"; do
  times=()
  alone=()
  for _ in $(seq "$runs"); do
    rm -f "$work/unwritten"
    sync -f "$work"
    [ "$mib" -gt 0 ] && dd if=/dev/zero of="$work/unwritten" bs=1M count="$mib" status=none
    start=$(date +%s.%N)
    sync -f "$work"
    end=$(date +%s.%N)
    alone+=("$(seconds "$end" "$start")")
    rm -rf "$work/run" "$work/unwritten"
    cp -a "$work/case/initial" "$work/run"
    sync -f "$work"
    # Written and left to the kernel's write-back, as an editor or a download leaves it.
    [ "$mib" -gt 0 ] && dd if=/dev/zero of="$work/unwritten" bs=1M count="$mib" status=none
    start=$(date +%s.%N)
    "$bench" --import-process "$work/run" "$work/case/v4-7.db"
    end=$(date +%s.%N)
    times+=("$(seconds "$end" "$start")")
    rm -f "$work/unwritten"
  done
  echo "| $mib MiB | $(median "${times[@]}") | $(median "${alone[@]}") |"
done
