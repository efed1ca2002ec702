#!/usr/bin/env bash
# Installs the packages the build, the tests and the demo need (Debian 12).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libssl-dev libgtest-dev
  libplist-dev libplist++-dev libplist-utils libboost-stacktrace-dev
  util-linux procps python3 e2fsprogs btrfs-progs
  libgtk-3-dev xvfb xauth xdotool desktop-file-utils imagemagick
  clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
