#!/usr/bin/env bash
# Builds the migrator, writes a sample Kepla 4 database into a scratch home and runs the
# migrator on it interactively. Your own home folder is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kepla-migrator make-v4-sample -j "$(nproc)" >/dev/null

demo="$(mktemp -d "${TMPDIR:-/tmp}/kepla-demo.XXXXXX")"
export HOME="$demo/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export TMPDIR="$demo/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"

"$root/build/tools/make-v4-sample" --folder "$XDG_CONFIG_HOME" --sets 4 --clippings 6
echo "Scratch home: $HOME"
echo "Answer each dialog with a button's number, or press Return for the first button."

status=0
"$root/build/src/kepla-migrator" || status=$?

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
