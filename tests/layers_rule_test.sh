#!/usr/bin/env bash
# scripts/check-layers against a small tree: each include below is planted alone in core/
# and must be caught (or let pass) whatever its spelling.
set -uo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/scripts/check-layers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/core/base" "$tree/src/cli" "$tree/src/gui/app" "$tree/sim"
printf '#include "core/base/log.h"\n#include <vector>\n' >"$tree/src/core/base/log.h"
failures=0

# expect RESULT FILE LINE: check-layers over the tree with LINE alone in FILE.
expect() {
  local want="$1" file="$2" text="$3" got
  printf '%s\n' "$text" >"$tree/$file"
  if "$check" "$tree" >/dev/null 2>&1; then got=pass; else got=caught; fi
  rm -f "$tree/$file"
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file: $text: $got, expected $want" >&2
    failures=$((failures + 1))
  fi
}

expect pass src/core/base/a.cpp '#include "core/base/log.h"'
expect pass src/core/base/a.cpp '#include <core/base/log.h>'
expect pass src/core/base/a.cpp '#include "./log.h"'
expect pass src/core/base/a.cpp '#include "../base/log.h"'
expect pass src/core/base/a.cpp '#include <vector>'
expect caught src/core/base/a.cpp '#include "gui/app/window.h"'
expect caught src/core/base/a.cpp '#include <gui/app/window.h>'
expect caught src/core/base/a.cpp '#include <cli/cli.h>'
expect caught src/core/base/a.cpp '  #  include "cli/cli.h"'
expect caught src/core/base/a.cpp '#include "../../gui/app/window.h"'
expect caught src/core/base/a.cpp '#include "./../../cli/cli.h"'
expect caught src/core/base/a.cpp '#include "core/../gui/app/window.h"'
expect caught src/core/base/a.cpp '#include <core/../cli/cli.h>'
expect caught src/core/base/a.cpp '#include "../../../sim/hub_model.h"'
expect caught src/core/base/a.cpp '#include <QString>'
expect caught src/core/base/a.cpp '#include "QtCore/QString"'
expect caught src/core/base/a.cpp '#include VORN_HEADER'
expect caught src/cli/a.cpp '#include <gui/app/window.h>'
expect caught src/cli/a.cpp '#include "../gui/app/window.h"'
expect pass src/cli/a.cpp '#include "../core/base/log.h"'
expect caught sim/a.cpp '#include "../src/gui/app/window.h"'
expect pass sim/a.cpp '#include <core/base/log.h>'

[ "$failures" -eq 0 ] && echo "layers rule: every spelling judged"
exit $((failures > 0))
