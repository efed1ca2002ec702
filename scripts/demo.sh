#!/usr/bin/env bash
# Builds the migrator, writes a sample Kepla 4 database into a scratch home and runs the
# migrator on it interactively, in a PID namespace of its own: it sees none of your programs,
# so a Kepla you have running is neither quit nor started again. Your own home folder is not
# touched. KEPLA_BUILD_DIR=DIR takes the programs already built in DIR instead of building.
# The dialogs are asked on the terminal, so answers can be piped in; --windows asks them in
# windows instead (on a desktop).
#   bash scripts/demo.sh [--windows]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

dialogs=--dialogs=terminal
for arg in "$@"; do
  case $arg in
    --windows) dialogs=--dialogs=window ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option '$arg' (only --windows)" >&2; exit 2 ;;
  esac
done

build="${KEPLA_BUILD_DIR:-}"
if [ -z "$build" ]; then
  build="$root/build"
  echo "Building the migrator and the sample maker in build/ (the first time takes a minute or two)..."
  if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja >/dev/null
  fi
  cmake --build build --target kepla-migrator kepla-migrator-windows make-v4-sample -j "$(nproc)"
  echo "Built."
fi

# The migrator quits and restarts the Kepla it finds among the processes it can see. With a
# PID namespace and a /proc of its own it sees only itself; without one it would find yours.
isolate=(unshare --pid --fork --mount-proc --kill-child)
if [ "$(id -u)" -ne 0 ]; then
  isolate=(unshare --user --map-current-user --pid --fork --mount-proc --kill-child)
fi
if ! why="$("${isolate[@]}" true 2>&1)"; then
  echo "The demo runs the migrator in a PID namespace of its own, so that it cannot quit or restart" >&2
  echo "your programs, and no such namespace could be made here:" >&2
  echo "  ${why:-unshare failed}" >&2
  if [ "$(id -u)" -ne 0 ]; then
    echo "As a user other than root this needs unprivileged user namespaces (see \"Tests that start" >&2
    echo "programs\" in README.md). The demo does not run without it." >&2
  else
    echo "The demo does not run without it." >&2
  fi
  exit 1
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/kepla-demo.XXXXXX")"
export HOME="$demo/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export TMPDIR="$demo/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"

"$build/tools/make-v4-sample" --folder "$XDG_CONFIG_HOME" --sets 4 --clippings 6
echo "Scratch home: $HOME"
echo "The migrator runs in a PID namespace of its own: it sees none of your programs, so a Kepla"
echo "you have running is neither quit nor started again."
echo "Answer each dialog with a button's number, or press Return for the first button."

status=0
# A shell stays the namespace's first process, so the migrator is an ordinary one there.
"${isolate[@]}" -- sh -c '"$@"; exit $?' sh "$build/src/kepla-migrator" "$dialogs" || status=$?

echo
echo "== What the run left in the scratch home =="
store="$XDG_DATA_HOME/Kepla/Kepla Clippings.kepladb/master.db"
if [ -f "$store" ] && command -v sqlite3 >/dev/null; then
  echo "Sets in the Kepla 5 store ($store):"
  sqlite3 "$store" "SELECT '  ' || the_position || '  ' || name FROM clippingSetTable WHERE the_position >= 1 ORDER BY the_position"
else
  echo "No Kepla 5 store was written."
fi
prefs="$XDG_CONFIG_HOME/com.tumblewick.Kepla.plist"
if [ -f "$prefs" ]; then
  echo "Kepla's preferences ($prefs):"
  sed 's/^/  /' "$prefs"
fi
if [ -d "$XDG_DATA_HOME/Trash/files" ]; then
  echo "In the Trash: $(ls "$XDG_DATA_HOME/Trash/files" | tr '\n' ' ')"
fi
if [ -d "$XDG_DATA_HOME/Kepla/Crashes" ]; then
  echo "Crash logs: $(ls "$XDG_DATA_HOME/Kepla/Crashes" | tr '\n' ' ')"
fi
echo "Exit code: $status. Remove the scratch home with: rm -rf '$demo'"
exit "$status"
