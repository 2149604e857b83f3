#!/usr/bin/env bash
# Includes point down only: start-up (app/) is included by nothing else, and
# the core modules include nothing but the core.
set -euo pipefail
src=${1:?usage: layering.sh SRC_DIR}
core="json net runtime util"
fail=0
for dir in "$src"/*/; do
  mod=$(basename "$dir")
  [[ $mod == app ]] && continue
  if hits=$(grep -rnE '#include "app/' "$dir"); then
    echo "$mod includes start-up code:"; echo "$hits"; fail=1
  fi
done
for mod in $core; do
  [[ -d $src/$mod ]] || continue
  while IFS= read -r line; do
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"${line#*:*:}")
    if [[ " $core " != *" $target "* ]]; then
      echo "core module $mod includes $target: $line"; fail=1
    fi
  done < <(grep -rnE '#include "[a-z_]+/' "$src/$mod" || true)
done
exit $fail
