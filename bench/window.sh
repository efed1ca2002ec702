#!/usr/bin/env bash
# Builds optimised and times the list window alone under a virtual display (Xvfb): from asking
# for a window that lists N long names to its first frame drawn. Writes the section "The list
# window" of bench/RESULTS.md (the rest of the file is left as it is).
#   bash bench/window.sh [--baseline-module OLD_MODULE [--baseline-name TEXT]] [--runs N]
# With an older build's kepla-migrator-windows.so, that module is timed on smaller lists too,
# named by TEXT (or by the commit of the checkout it was built in).
set -euo pipefail
cd "$(dirname "$0")/.."
baseline="" old="" runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline-module) baseline="$(readlink -f "$2")"; shift 2 ;;
    --baseline-name) old="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: bash bench/window.sh [--baseline-module OLD_MODULE [--baseline-name TEXT]] [--runs N]" >&2; exit 2 ;;
  esac
done
command -v xvfb-run >/dev/null || { echo "window.sh needs xvfb-run (package xvfb)" >&2; exit 1; }
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLA_TESTS=OFF >/dev/null
cmake --build build-bench --target window_bench kepla-migrator-windows >/dev/null
name="$(git rev-parse --short HEAD 2>/dev/null || echo new)"
[ -z "$old" ] && old="$( [ -n "$baseline" ] && git -C "$(dirname "$baseline")" rev-parse --short HEAD 2>/dev/null || echo old)"

# One line a case: "N median-seconds median-peak-MiB", each the median of the runs.
measure() {  # measure N [window_bench options]
  local n=$1; shift
  for _ in $(seq "$runs"); do
    timeout 300 xvfb-run -a -s "-screen 0 1280x800x24" build-bench/bench/window_bench --names "$n" "$@" ||
      echo "$n timeout timeout"
  done | sort -k2 -g | awk -v runs="$runs" 'NR == int((runs + 1) / 2) { print }'
}

rows=""
for n in 1000 2000 5000 10000; do
  line=$(measure "$n")
  echo "$name: $line" >&2
  rows+="$line"$'\n'
done
oldRows=""
if [ -n "$baseline" ]; then
  for n in 250 500 1000; do
    line=$(measure "$n" --module "$baseline" --old-entry)
    echo "$old: $line" >&2
    oldRows+="$line"$'\n'
  done
fi

section=$(
  echo "## The list window"
  echo
  echo "The window that lists the new names, alone (bench/window.sh): the window module is asked for it with N names of 100 characters (long names shortened as the program shows them) on a 1280×800 virtual display, and timed to its first frame drawn; $runs runs a case, each row the run of median time. Peak memory is the whole bench process's, GTK included."
  echo
  echo "| build | names | seconds to the first frame | peak RSS MiB |"
  echo "|---|---|---|---|"
  while read -r n s m; do [ -n "$n" ] && echo "| $name | $n | $s | $m |"; done <<<"$rows"
  while read -r n s m; do [ -n "$n" ] && echo "| $old | $n | $s | $m |"; done <<<"$oldRows"
  echo
  awk '$1 == 1000 { a = $2 } $1 == 10000 { b = $2 } END { if (a > 0 && b > 0) printf "Growth from 1,000 to 10,000 names: %.1f times the time (exponent %.2f).\n", b / a, log(b / a) / log(10) }' <<<"$rows"
  if [ -n "$oldRows" ]; then
    awk '$1 == 250 { a = $2 } $1 == 1000 { b = $2 } END { if (a > 0 && b > 0) printf "Build %s, from 250 to 1,000 names: %.1f times the time (exponent %.2f).\n", name, b / a, log(b / a) / log(4) }' name="$old" <<<"$oldRows"
  fi
)
# The section replaces its earlier self; the other sections stay.
awk -v section="$section" '
  /^## The list window$/ { skip = 1; print section; printed = 1; next }
  skip && /^## / { skip = 0 }
  !skip { print }
  END { if (!printed) { print ""; print section } }
' bench/RESULTS.md >bench/RESULTS.md.new
mv bench/RESULTS.md.new bench/RESULTS.md
echo "$section"
