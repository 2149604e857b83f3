#!/usr/bin/env bash
# A packager's build from a fresh clone: clones the committed tree (HEAD, not
# the working tree) and runs the shell block of README.md's Installing
# section in it, line by line, as written. Its apt-get line is checked (every
# package it names is installed) rather than run; everything else runs as
# given, with HOME in a temporary folder so that `--prefix ~/.local` installs
# there. Then the installed program must start and tell its version.
#
# Kept cheap and off the network: npm installs from its cache only (run
# scripts/setup first, it fills the cache), and ccache serves the compiler
# when it is there (the commands are the same; only their speed differs).
# Usage: check_fresh_clone.sh [REPO]  (default: the repository holding this script)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/kz-fresh.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
echo "== a packager's build from a fresh clone (README.md, Installing)"

commit=$(git -C "$src" rev-parse HEAD)
git clone -q --no-checkout "$src" "$root/clone"
git -C "$root/clone" checkout -q --detach "$commit"
clone=$root/clone
[[ ! -e $clone/frontend/node_modules ]] || fail "the clone already has frontend/node_modules"

# The first ```sh block after "## Installing", continued lines joined.
steps=$(awk '
  /^## / { inside = ($0 == "## Installing") }
  inside && /^```sh$/ && !done { code = 1; next }
  code && /^```$/ { code = 0; done = 1 }
  code { print }
' "$clone/README.md" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
[[ -n $steps ]] || fail "README.md has no sh block under Installing"
grep -q '^cmake --build' <<<"$steps" || fail "the Installing steps do not build: $steps"

# npm's cache and ccache's are the user's own, found before HOME moves.
export npm_config_offline=true npm_config_cache=${npm_config_cache:-$(npm config get cache 2>/dev/null || echo "$HOME/.npm")}
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
fi
home=$root/home
mkdir -p "$home/.config" "$home/.local/share"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_DATA_DIRS=$home/.local/share:/usr/share XDG_CURRENT_DESKTOP=X-Generic

log=$root/steps.log
while IFS= read -r step; do
  [[ -z ${step// /} || $step == \#* ]] && continue
  if [[ $step =~ ^(sudo[[:space:]]+)?apt-get[[:space:]]+install[[:space:]]+(.*)$ ]]; then
    missing=()
    for p in ${BASH_REMATCH[2]}; do
      [[ $p == -* ]] && continue
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]} == 0)) || fail "the Installing section's packages are not installed here: ${missing[*]}"
    continue
  fi
  echo "-- $step"
  (cd "$clone" && bash -euo pipefail -c "$step") >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    fail "the step failed: $step"
  }
done <<<"$steps"

exe=$home/.local/bin/kestrovane-zidad
[[ -x $exe ]] || fail "no program at $exe after the Installing steps"
version=$(sed -n 's/^project(kestrovane_zidad VERSION \([0-9.]*\).*/\1/p' "$clone/CMakeLists.txt")
[[ $("$exe" --version) == "Kestrovane Zidad $version" ]] || fail "the installed program's version: $("$exe" --version)"
# The real front end went in, not the fixture page of a tree without one.
grep -q 'Building the front end' "$log" || fail "the build did not build the front end"
[[ -f $clone/frontend/dist/index.html ]] || fail "the front end's build left no frontend/dist/index.html"
echo "1 passed, 0 failed"
