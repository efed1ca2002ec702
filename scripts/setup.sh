#!/usr/bin/env bash
# Installs the packages the build, the tests and the demo need. It knows Debian 12 and its
# package manager (apt-get); elsewhere, or without the right to install, it names what is
# missing and the command that installs it, and fails.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libssl-dev libgtest-dev
  libplist-dev libplist++-dev libplist-utils libboost-stacktrace-dev libicu-dev
  util-linux procps python3 e2fsprogs btrfs-progs git
  libgtk-3-dev xvfb xauth xdotool desktop-file-utils imagemagick
  clang libclang-rt-14-dev)

system="this system"
if [ -r /etc/os-release ]; then
  system="$(. /etc/os-release && echo "${PRETTY_NAME:-${NAME:-this system}}")"
fi
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup.sh knows Debian 12 and its package manager (apt-get); $system has no dpkg-query or apt-get." >&2
  echo "Install the equivalents of these Debian 12 packages with your system's package manager:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command_line="apt-get update && apt-get install -y ${missing[*]}"
echo "Missing packages (${#missing[@]}): ${missing[*]}"
echo "(This set-up knows Debian 12 and its package manager, apt-get; this is $system.)"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null || { command -v sudo >/dev/null && [ -t 0 ]; }; then
  sudo=(sudo)
  echo "Installing them with sudo (it may ask for your password)."
else
  echo "Installing packages needs root, and sudo is not at hand. As root, run:" >&2
  echo "  $command_line" >&2
  echo "then run this set-up again." >&2
  exit 1
fi
echo "Installing them with apt-get..."
if ! "${sudo[@]}" apt-get update -qq ||
   ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
  echo "Installing failed. The command that installs what is missing, as root:" >&2
  echo "  $command_line" >&2
  exit 1
fi
echo "Installed."
