#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a library its own does not link, or when
# the libraries link upward or in a cycle. Usage: check-layers.sh [BUILD_DIR] (default build/).
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$@"
