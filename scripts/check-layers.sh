#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a library above its own.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The library of a file, and its level: a file may include only its own library's
# headers and those of lower levels.
library() {
  case "$1" in
    platform/*) echo "0 platform" ;;
    model/*) echo "1 model" ;;
    app/TrashMove.*) echo "2 trash" ;;
    errors/KeplaException.*) echo "2 exception" ;;
    ui/*) echo "2 ui" ;;
    store/*) echo "3 store" ;;
    import/*) echo "4 import" ;;
    errors/Exceptions.*) echo "5 crash" ;;
    app/*) echo "6 app" ;;
    *) echo "7 program" ;;
  esac
}

status=0
while IFS= read -r file; do
  read -r level name < <(library "$file")
  while IFS= read -r header; do
    [[ -f "$header" ]] || continue  # generated or foreign
    read -r hlevel hname < <(library "$header")
    if [[ "$hname" != "$name" && "$hlevel" -ge "$level" ]]; then
      echo "$file ($name) includes $header ($hname)"
      status=1
    fi
  done < <(sed -n 's/^#include "\(.*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
exit $status
