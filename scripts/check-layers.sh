#!/usr/bin/env bash
# Fails when a library built from src/ includes a file of a library it does not link, when the
# libraries link upward, sideways, in a cycle or to something the check cannot place, or when a
# target under src/ has no place in src/layers.txt. Reads a built Ninja tree: the build's map and
# the compiler's record of what each object included. Usage: check-layers.sh [BUILD_DIR]
# (default build/).
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$@"
