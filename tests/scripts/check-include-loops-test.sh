#!/usr/bin/env bash
# Runs scripts/check-include-loops.sh on small made-up source trees: each case adds one way of
# reaching a folder listed later (or none) and names the line the check must report.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-include-loops.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/include-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# model/ < map/ < mainwindow/, each folder including only what lies before it.
base() {
  rm -rf "$work/t" && mkdir -p "$work/t"/{model/sub,map,mainwindow} && cd "$work/t" || exit 1
  printf 'set(PENDROVA_SUBSYSTEMS\n  model map\n  mainwindow)\n' >CMakeLists.txt
  printf '# X\n\n## Layout\n\nFolders: `model/` (data), `map/`,\n`mainwindow/`. Tests in `tests/<folder>/`, benchmarks in `bench/`.\n\n## Other\n\n`zzz/`\n' >README.md
  printf 'pendrova_library(model DEPS Qt5::Core)\n' >model/CMakeLists.txt
  printf '# the map library\npendrova_library(maplib\n  DEPS model Qt5::Core)\n' >map/CMakeLists.txt
  printf 'pendrova_library(mainwindow DEPS maplib model)\n' >mainwindow/CMakeLists.txt
  printf '#include <map>\n#include "model/utils.h"\n' >model/utils.cpp
  printf '#pragma once\n' >model/utils.h
  printf '#include "model/utils.h"\n#include <model/utils.h>\n' >map/map_widget.h
  printf '#include "map/map_widget.h"\n#include "../model/utils.h"\n' >mainwindow/main.cpp
}

# case <expected rc> <expected text on stderr or ""> <description> <shell commands changing the tree>
case_() {
  local want="$1" text="$2" what="$3" change="$4"
  base
  eval "$change"
  local err rc
  err=$(bash "$script" "$work/t" 2>&1 >/dev/null); rc=$?
  if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$err"; }; then
    echo "FAIL: $what: exit $rc (expected $want), output: $err"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

case_ 0 "" "a tree in order passes" ":"
case_ 0 "" "a commented-out back-include is no include" \
  "echo '// #include <map/map_widget.h>' >>model/utils.cpp"
case_ 0 "" "a quoted name found beside the file stays in the folder" \
  "mkdir -p model/map && : >model/map/map_widget.h && echo '#include \"map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "model/ builds on map/, which the README lists after it (model/utils.cpp:3)" "back-include in quotes" \
  "echo '#include \"map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "(model/utils.cpp:3)" "back-include in angle brackets" \
  "echo '#include <map/map_widget.h>' >>model/utils.cpp"
case_ 1 "(model/utils.cpp:3)" "back-include through the parent folder" \
  "echo '#include \"../map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "(model/utils.cpp:3)" "back-include with spaces and a detour through another folder" \
  "echo '  #  include   \"model/../map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "(model/sub/deep.h:1)" "back-include two folders up from a subfolder" \
  "echo '#include \"../../map/map_widget.h\"' >model/sub/deep.h"
case_ 1 "(model/utils.cpp:3)" "back-include climbing above the tree (found through an include folder of the build)" \
  "echo '#include \"../../map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "(model/form.ui:3)" "a form's promoted widget from a later folder" \
  "printf '<ui>\n <customwidget>\n  <header>map/map_widget.h</header>\n </customwidget>\n</ui>\n' >model/form.ui"
case_ 1 "model/ builds on map/, which the README lists after it (model/CMakeLists.txt (model links maplib))" \
  "a link dependency on a later folder's library" \
  "printf 'pendrova_library(model\n  DEPS Qt5::Core maplib)\n' >model/CMakeLists.txt"
case_ 1 "include loop: " "two folders including each other" \
  "echo '#include \"map/map_widget.h\"' >>model/utils.cpp"
case_ 1 "map/ builds on model/, which the README lists after it (" \
  "the README listing a folder after one that builds on it" \
  "sed -i 's/\`model\\/\` (data), \`map\\/\`/\`map\\/\`, \`model\\/\` (data)/' README.md"
case_ 1 "README layout does not list mainwindow/" "a folder missing from the README" \
  "sed -i 's/\`mainwindow\\/\`//' README.md"
case_ 1 "README layout lists map/ twice" "a folder listed twice" \
  "sed -i 's/\`mainwindow\\/\`/\`map\\/\`, \`mainwindow\\/\`/' README.md"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
