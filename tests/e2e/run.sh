#!/usr/bin/env bash
# Runs one end-to-end test file against the real binary: its own X server
# (Xvfb), its own D-Bus session with an unlocked gnome-keyring, and temporary
# folders for everything the session writes. Usage: run.sh APP TEST_FILE
set -euo pipefail
app=$1
test_file=$2

if [[ -z ${KZ_E2E_INNER:-} ]]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/kz-e2e.XXXXXX")
  # The session's portal may still be unmounting its folder under the runtime dir.
  cleanup() { for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$root" 2>/dev/null && return; sleep 0.3; done; }
  trap cleanup EXIT
  mkdir -p "$root/session/home" "$root/session/run"
  chmod 700 "$root/session/run"
  export KZ_E2E_ROOT=$root KZ_APP=$app
  export HOME=$root/session/home XDG_RUNTIME_DIR=$root/session/run
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
  # No test reaches the internet: the servers point at a closed loopback port.
  export KESTROVANE_ACCOUNT_URL=http://127.0.0.1:9 KESTROVANE_CRM_URL=http://127.0.0.1:9
  export KESTROVANE_UPDATE_URL=https://127.0.0.1:9/downloads/kestrovane-dezar/latest.json
  export NO_AT_BRIDGE=1
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY
  KZ_E2E_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
  exit $?
fi

# Inside the private session: a keyring with a login collection, unlocked;
# files named *nokeyring* get none, as on a machine without a usable one.
if [[ $(basename "$test_file") != *nokeyring* ]]; then
  printf 'pw\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
fi
exec node --test --test-concurrency=1 "$test_file"
