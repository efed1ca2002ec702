#!/usr/bin/env bash
# Runs scripts/check-layers.sh on a small fixture project, clean and with one upward reach at a
# time, and expects it to pass or to name the reach. Needs cmake (the first argument, if given),
# Ninja and a C++ compiler; configures only, builds nothing.
set -euo pipefail
cmake="${1:-cmake}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# platform <- model <- {quit, ui} <- store; each file includes the one below it in both forms.
write_fixture() {
  rm -rf "$tree"
  mkdir -p "$tree/src/platform" "$tree/src/model" "$tree/src/quit" "$tree/src/ui" "$tree/src/store"
  cat > "$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(LayerFixture LANGUAGES CXX)
add_subdirectory(src)
include($repo/cmake/LayerMap.cmake)
kepla_write_layer_map(\${PROJECT_SOURCE_DIR}/src \${CMAKE_BINARY_DIR}/layer-map.txt)
CMAKE
  cat > "$tree/src/CMakeLists.txt" <<'CMAKE'
add_library(kepla_platform STATIC platform/Base.cpp)
target_include_directories(kepla_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
add_library(kepla_model STATIC model/Model.cpp)
target_link_libraries(kepla_model PUBLIC kepla_platform)
add_library(kepla_quit STATIC quit/Quit.cpp)
target_link_libraries(kepla_quit PUBLIC kepla_platform)
add_library(kepla_ui STATIC ui/Ui.cpp)
target_link_libraries(kepla_ui PUBLIC kepla_platform)
add_library(kepla_store STATIC store/Store.cpp)
target_link_libraries(kepla_store PUBLIC kepla_model kepla_quit kepla_ui)
include(links.cmake OPTIONAL)
CMAKE
  printf 'kepla_platform\nkepla_model, kepla_quit, kepla_ui\nkepla_store\n' > "$tree/src/layers.txt"
  printf '#pragma once\n#include <vector>\n' > "$tree/src/platform/Base.h"
  printf '#include "platform/Base.h"\n' > "$tree/src/platform/Base.cpp"
  printf '#pragma once\n#include "platform/Base.h"\n' > "$tree/src/model/Model.h"
  printf '#include "model/Model.h"\n#include <platform/Base.h>\n' > "$tree/src/model/Model.cpp"
  for lib in quit/Quit ui/Ui; do
    printf '#pragma once\n#include <platform/Base.h>\n' > "$tree/src/$lib.h"
    printf '#include "%s.h"\n' "$lib" > "$tree/src/$lib.cpp"
  done
  printf '#pragma once\n#include "model/Model.h"\n#include "ui/Ui.h"\n' > "$tree/src/store/Store.h"
  # Reaches platform only through model: allowed, the links are followed.
  printf '#include "store/Store.h"\n#include <quit/Quit.h>\n#include <platform/Base.h>\n' \
    > "$tree/src/store/Store.cpp"
}

failures=0
# expect_case NAME WANT_STATUS WANT_TEXT: configures the fixture as it stands and runs the check.
expect_case() {
  local name="$1" want_status="$2" want_text="$3" status=0 out
  "$cmake" -S "$tree" -B "$work/build" -G Ninja >"$work/cmake.log" 2>&1 || {
    echo "FAIL $name: the fixture does not configure"; cat "$work/cmake.log"; failures=$((failures + 1)); return; }
  out="$(bash "$repo/scripts/check-layers.sh" "$work/build" 2>&1)" || status=$?
  if [[ "$status" -ne "$want_status" || "$out" != *"$want_text"* ]]; then
    echo "FAIL $name: status $status (want $want_status), output:"
    echo "$out"
    echo "(want it to contain: $want_text)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

write_fixture
expect_case "clean tree" 0 ""

# A header the build does not list, as a newly added file is: its folder's library owns it.
write_fixture
printf '#pragma once\n#include "model/Model.h"\n' > "$tree/src/platform/Extra.h"
expect_case "upward quoted include" 1 \
  'platform/Extra.h:2 (kepla_platform) includes model/Model.h (kepla_model), which kepla_platform does not link'

write_fixture
printf '#include <store/Store.h>\n' >> "$tree/src/model/Model.cpp"
expect_case "upward angle include" 1 \
  'model/Model.cpp:3 (kepla_model) includes store/Store.h (kepla_store), which kepla_model does not link'

write_fixture
printf '#include "quit/Quit.h"\n' >> "$tree/src/ui/Ui.cpp"
expect_case "sideways include without a link" 1 \
  'ui/Ui.cpp:2 (kepla_ui) includes quit/Quit.h (kepla_quit), which kepla_ui does not link'

write_fixture
echo 'target_link_libraries(kepla_model PUBLIC kepla_store)' > "$tree/src/links.cmake"
expect_case "upward link" 1 'kepla_model links kepla_store, which is above it'

write_fixture
printf 'target_link_libraries(kepla_ui PUBLIC kepla_quit)\ntarget_link_libraries(kepla_quit PUBLIC kepla_ui)\n' \
  > "$tree/src/links.cmake"
expect_case "link cycle" 1 'link cycle: kepla_quit -> kepla_ui -> kepla_quit'

# A library the order does not know is refused, even when what it links and includes is
# below it: its height would otherwise be whatever it happens to link.
write_fixture
mkdir -p "$tree/src/extra"
printf '#include "store/Store.h"\n' > "$tree/src/extra/Extra.cpp"
printf 'add_library(kepla_extra STATIC extra/Extra.cpp)\ntarget_link_libraries(kepla_extra PUBLIC kepla_store)\n' \
  > "$tree/src/links.cmake"
expect_case "library without a place in the order" 1 'kepla_extra has no place in the order'

# Libraries on one line of the order use none of each other, even through a link.
write_fixture
printf '#include "quit/Quit.h"\n' >> "$tree/src/ui/Ui.cpp"
echo 'target_link_libraries(kepla_ui PUBLIC kepla_quit)' > "$tree/src/links.cmake"
expect_case "sideways link with an include" 1 'kepla_ui links kepla_quit, which stands beside it'

exit $((failures > 0))
