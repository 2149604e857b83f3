#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user would (cmake --install)
# and checks the result: the program, the icons at their sizes, the desktop
# entry and the kestrovaneinbox scheme registered with xdg-mime; then builds
# the Debian package and checks its contents. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/kz-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$root/prefix
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_DATA_DIRS=$prefix/share XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
cmake --install "$build" --prefix "$prefix" >/dev/null

exe=$prefix/bin/kestrovane-zidad
[[ -x $exe ]] || fail "no executable at $exe"
[[ $("$exe" --version) == "Kestrovane Zidad 1.1.0" ]] || fail "the installed program's version"

# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 32x32 128x128 256x256; do
  icon=$prefix/share/icons/hicolor/$size/apps/cc.quarnfeld.KestrovaneDezar.png
  [[ -f $icon ]] || fail "no icon $icon"
  [[ $(png_size "$icon") == "$size" ]] || fail "$icon is $(png_size "$icon")"
done

desktop=$prefix/share/applications/cc.quarnfeld.KestrovaneDezar.desktop
[[ -f $desktop ]] || fail "no desktop entry"
grep -qx 'MimeType=x-scheme-handler/kestrovaneinbox;' "$desktop" || fail "the entry does not handle kestrovaneinbox"
grep -qx "Exec=$exe %u" "$desktop" || fail "the entry does not start $exe with the link"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop-file-validate"; fi
[[ $(xdg-mime query default x-scheme-handler/kestrovaneinbox) == cc.quarnfeld.KestrovaneDezar.desktop ]] ||
  fail "the scheme is not registered"

# The package: built from the same install rules under /usr.
(cd "$root" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$root"/kestrovane-inbox-*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kestrovane-zidad ./usr/share/applications/cc.quarnfeld.KestrovaneDezar.desktop \
  ./usr/share/icons/hicolor/256x256/apps/cc.quarnfeld.KestrovaneDezar.png; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
mkdir "$root/deb" && dpkg-deb -x "$deb" "$root/deb"
grep -qx 'Exec=/usr/bin/kestrovane-zidad %u' "$root/deb/usr/share/applications/cc.quarnfeld.KestrovaneDezar.desktop" ||
  fail "the package's entry does not start /usr/bin/kestrovane-zidad"
dpkg-deb -I "$deb" postinst | grep -q update-desktop-database || fail "the package does not register the scheme"
[[ $(dpkg-deb -f "$deb" Package) == kestrovane-inbox && $(dpkg-deb -f "$deb" Version) == 1.1.0 ]] ||
  fail "the package's name and version"
echo "1 passed, 0 failed"
