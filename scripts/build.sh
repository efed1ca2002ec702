#!/usr/bin/env bash
# Configures (the first time) and builds into build/; KEPLA_WERROR=ON turns warnings into
# errors. With --program it builds only the migrator and its window module, without the tests.
# A build with nothing changed does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
case "${1:-}" in
  "") ;;
  --program) targets=(--target kepla-migrator kepla-migrator-windows) ;;
  *) echo "build.sh: unknown option '$1' (only --program)" >&2; exit 2 ;;
esac
werror="${KEPLA_WERROR:-OFF}"
# Configure only when there is no build yet or the warnings setting changed: a configure of
# its own is not needed for the rest, which the build notices and configures again by itself.
if [ ! -f build/build.ninja ] || ! grep -qx "KEPLA_WERROR:BOOL=$werror" build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DKEPLA_WERROR="$werror" >/dev/null
fi
cmake --build build -j "$(nproc)" "${targets[@]}"
