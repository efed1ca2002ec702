#!/usr/bin/env bash
# Runs scripts/check-layers.sh on a small fixture project, clean and with one upward reach at a
# time, and expects it to pass or to name the reach. Needs cmake (the first argument, if given),
# Ninja (the second) and a C++ compiler. The check reads a built tree, so each case configures
# and builds one fixture tree again; only the files a case changes are rewritten, so Ninja
# compiles little.
set -euo pipefail
cmake="${1:-cmake}"
make_program="${2:-}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"  # the fixture that is built
next="$work/next"  # the fixture a case writes

# platform <- model <- {quit, ui} <- store; each file includes the one below it in both forms.
write_fixture() {
  rm -rf "$next"
  mkdir -p "$next/src/platform" "$next/src/model" "$next/src/quit" "$next/src/ui" "$next/src/store"
  cat > "$next/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(LayerFixture LANGUAGES CXX)
add_subdirectory(src)
include($repo/cmake/LayerMap.cmake)
kepla_write_layer_map(\${PROJECT_SOURCE_DIR}/src \${CMAKE_BINARY_DIR}/layer-map.txt)
CMAKE
  cat > "$next/src/CMakeLists.txt" <<'CMAKE'
add_library(kepla_platform STATIC platform/Base.cpp)
target_include_directories(kepla_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
add_library(kepla_model STATIC model/Model.cpp)
target_link_libraries(kepla_model PUBLIC kepla_platform)
add_library(kepla_quit STATIC quit/Quit.cpp)
target_link_libraries(kepla_quit PUBLIC kepla_platform)
add_library(kepla_ui STATIC ui/Ui.cpp)
target_link_libraries(kepla_ui PUBLIC kepla_platform dl)
add_library(kepla_store STATIC store/Store.cpp)
target_link_libraries(kepla_store PUBLIC kepla_model kepla_quit kepla_ui)
include(links.cmake OPTIONAL)
CMAKE
  printf 'kepla_platform\nkepla_model, kepla_quit, kepla_ui\nkepla_store\n' > "$next/src/layers.txt"
  printf '#pragma once\n#include <vector>\n' > "$next/src/platform/Base.h"
  printf '#include "platform/Base.h"\n' > "$next/src/platform/Base.cpp"
  printf '#pragma once\n#include "platform/Base.h"\n' > "$next/src/model/Model.h"
  printf '#include "model/Model.h"\n#include <platform/Base.h>\n' > "$next/src/model/Model.cpp"
  for lib in quit/Quit ui/Ui; do
    printf '#pragma once\n#include <platform/Base.h>\n' > "$next/src/$lib.h"
    printf '#include "%s.h"\n' "$lib" > "$next/src/$lib.cpp"
  done
  printf '#pragma once\n#include "model/Model.h"\n#include "ui/Ui.h"\n' > "$next/src/store/Store.h"
  # Reaches platform only through model: allowed, the links are followed.
  printf '#include "store/Store.h"\n#include <quit/Quit.h>\n#include <platform/Base.h>\n' \
    > "$next/src/store/Store.cpp"
}

# Makes the built fixture what the case wrote, touching only the files that differ.
sync_fixture() {
  local f
  while IFS= read -r f; do
    cmp -s "$next/$f" "$tree/$f" || { mkdir -p "$(dirname "$tree/$f")"; cp "$next/$f" "$tree/$f"; }
  done < <(cd "$next" && find . -type f)
  while IFS= read -r f; do
    [[ -e "$next/$f" ]] || rm -f "$tree/$f"
  done < <(cd "$tree" && find . -type f)
}

links() { printf '%s\n' "$@" > "$next/src/links.cmake"; }

# One function a case: it changes the fixture that write_fixture wrote.
clean() { :; }
# A header the build does not list, as a newly added file is: its folder's library owns it.
upward_quoted_include() { printf '#pragma once\n#include "model/Model.h"\n' > "$next/src/platform/Extra.h"; }
upward_angle_include() { printf '#include <store/Store.h>\n' >> "$next/src/model/Model.cpp"; }
upward_include_through_parent() { printf '#include "../store/Store.h"\n' >> "$next/src/model/Model.cpp"; }
sideways_include() { printf '#include "quit/Quit.h"\n' >> "$next/src/ui/Ui.cpp"; }
upward_link() { links 'target_link_libraries(kepla_model PUBLIC kepla_store)'; }
link_cycle() { links 'target_link_libraries(kepla_ui PUBLIC kepla_quit)' 'target_link_libraries(kepla_quit PUBLIC kepla_ui)'; }
# A library the order does not know is refused, even when what it links and includes is
# below it: its height would otherwise be whatever it happens to link.
no_place() {
  mkdir -p "$next/src/extra"
  printf '#include "store/Store.h"\n' > "$next/src/extra/Extra.cpp"
  links 'add_library(kepla_extra STATIC extra/Extra.cpp)' 'target_link_libraries(kepla_extra PUBLIC kepla_store)'
}
header_only_no_place() {
  mkdir -p "$next/src/shapes"
  printf '#pragma once\n' > "$next/src/shapes/Shapes.h"
  links 'add_library(kepla_shapes INTERFACE)'
}
# Libraries on one line of the order use none of each other, even through a link.
sideways_link() { sideways_include; links 'target_link_libraries(kepla_ui PUBLIC kepla_quit)'; }
split_keywords() { links 'target_link_libraries(kepla_model PUBLIC kepla_platform PRIVATE kepla_store)'; }
link_by_condition() { links 'target_link_libraries(kepla_model PUBLIC $<$<BOOL:1>:kepla_store>)'; }
link_only() { links 'target_link_libraries(kepla_model PRIVATE $<LINK_ONLY:kepla_store>)'; }
interface_link() { links 'target_link_libraries(kepla_model INTERFACE kepla_store)'; }
interface_bridge() {
  printf 'kepla_bridge\n' | cat - "$next/src/layers.txt" > "$work/layers" && mv "$work/layers" "$next/src/layers.txt"
  links 'add_library(kepla_bridge INTERFACE)' 'target_link_libraries(kepla_bridge INTERFACE kepla_store)' \
    'target_link_libraries(kepla_model PUBLIC kepla_bridge)'
}
alias_link() { links 'add_library(kepla::store ALIAS kepla_store)' 'target_link_libraries(kepla_model PUBLIC kepla::store)'; }
archive_link() { links 'target_link_libraries(kepla_model PUBLIC ${CMAKE_BINARY_DIR}/src/libkepla_store.a)'; }
# A link only a link step can evaluate is kept as written, and refused.
link_by_feature() { links 'target_link_libraries(kepla_model PUBLIC $<LINK_LIBRARY:WHOLE_ARCHIVE,m>)'; }
unknown_link() { links 'target_link_libraries(kepla_model PUBLIC kepla_nowhere)'; }
include_of_inc() {
  printf '// The rows.\n' > "$next/src/store/Store.inc"
  printf '#include "store/Store.inc"\n' >> "$next/src/model/Model.cpp"
}
include_without_suffix() {
  printf '// The rows.\n' > "$next/src/store/Rows"
  printf '#include "store/Rows"\n' >> "$next/src/model/Model.cpp"
}
include_by_macro() { printf '#define KEPLA_STORE_HEADER "store/Store.h"\n#include KEPLA_STORE_HEADER\n' >> "$next/src/model/Model.cpp"; }
source_outside_src() {
  mkdir -p "$next/extra"
  printf '#include "store/Store.h"\n' > "$next/extra/Outside.cpp"
  links 'target_sources(kepla_model PRIVATE ${PROJECT_SOURCE_DIR}/extra/Outside.cpp)'
}

# name | status | text the output contains | case | whether the fixture is built
cases=(
  "clean tree|0||clean|build"
  "upward quoted include|1|platform/Extra.h:2 (kepla_platform) includes model/Model.h (kepla_model), which kepla_platform does not link|upward_quoted_include|build"
  "upward angle include|1|model/Model.cpp:3 (kepla_model) includes store/Store.h (kepla_store), which kepla_model does not link|upward_angle_include|build"
  "upward include spelled through ..|1|model/Model.cpp:3 (kepla_model) includes store/Store.h (kepla_store), which kepla_model does not link|upward_include_through_parent|build"
  "sideways include without a link|1|ui/Ui.cpp:2 (kepla_ui) includes quit/Quit.h (kepla_quit), which kepla_ui does not link|sideways_include|build"
  "upward link|1|kepla_model links kepla_store, which is above it|upward_link|build"
  "link cycle|1|link cycle: kepla_quit -> kepla_ui -> kepla_quit|link_cycle|build"
  "library without a place in the order|1|kepla_extra has no place in the order|no_place|build"
  "header-only library without a place|1|kepla_shapes has no place in the order|header_only_no_place|build"
  "sideways link with an include|1|kepla_ui links kepla_quit, which stands beside it|sideways_link|build"
  "upward link after a second keyword|1|kepla_model links kepla_store, which is above it|split_keywords|build"
  "link behind a condition|1|kepla_model links kepla_store, which is above it|link_by_condition|build"
  "link for linking only|1|kepla_model links kepla_store, which is above it|link_only|build"
  "interface link|1|kepla_model links kepla_store, which is above it|interface_link|build"
  "interface library as a bridge|1|kepla_bridge links kepla_store, which is above it|interface_bridge|build"
  "link through an alias|1|kepla_model links kepla_store, which is above it|alias_link|build"
  "link to the archive's file|1|kepla_model links kepla_store, which is above it|archive_link|build"
  "link the check cannot place|1|kepla_model links kepla_nowhere, which is neither a library in the order nor a library from outside this project|unknown_link|build"
  "link only a link step evaluates|1|kepla_model links $<LINK_LIBRARY:WHOLE_ARCHIVE,m>, which is neither|link_by_feature|build"
  "upward include of a .inc file|1|model/Model.cpp:3 (kepla_model) includes store/Store.inc (kepla_store), which kepla_model does not link|include_of_inc|build"
  "upward include of a file without a suffix|1|model/Model.cpp:3 (kepla_model) includes store/Rows (kepla_store), which kepla_model does not link|include_without_suffix|build"
  "upward include named by a macro|1|model/Model.cpp (kepla_model) includes store/Store.h (kepla_store), which kepla_model does not link|include_by_macro|build"
  "source outside src/ in a low library|1|../extra/Outside.cpp:1 (kepla_model) includes store/Store.h (kepla_store), which kepla_model does not link|source_outside_src|build"
  "tree not built|1|is not built|upward_angle_include|configure"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name want_status want_text change build <<<"$row"
  write_fixture
  "$change"
  sync_fixture
  status=0
  if ! "$cmake" -S "$tree" -B "$work/build" -G Ninja ${make_program:+"-DCMAKE_MAKE_PROGRAM=$make_program"} \
      >"$work/cmake.log" 2>&1 || { [[ "$build" == build ]] && ! "$cmake" --build "$work/build" >>"$work/cmake.log" 2>&1; }; then
    echo "FAIL $name: the fixture does not configure and build"; cat "$work/cmake.log"
    failures=$((failures + 1)); continue
  fi
  out="$(bash "$repo/scripts/check-layers.sh" "$work/build" 2>&1)" || status=$?
  if [[ "$status" -ne "$want_status" || "$out" != *"$want_text"* ]]; then
    echo "FAIL $name: status $status (want $want_status), output:"
    echo "$out"
    echo "(want it to contain: $want_text)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done

exit $((failures > 0))
