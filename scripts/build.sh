#!/usr/bin/env bash
# Configures and builds into build/ (KEPLA_WERROR=ON turns warnings into errors).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DKEPLA_WERROR="${KEPLA_WERROR:-OFF}" >/dev/null
cmake --build build -j "$(nproc)"
