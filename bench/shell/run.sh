#!/usr/bin/env bash
# Runs the shell benchmark a few times, each in a fresh X server, D-Bus
# session and HOME. A run that fails says so with the end of its error output;
# the script then goes on and fails at the end. Usage: bench/shell/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
bin=$(realpath "$build/bench/shell/shell_bench")
failed=0
for i in $(seq "$runs"); do
  root=$(mktemp -d /tmp/kz-bench-run.XXXXXX)
  mkdir -p "$root/home" "$root/run" && chmod 700 "$root/run"
  echo "== run $i"
  status=0
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$root/home" XDG_RUNTIME_DIR="$root/run" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- timeout 120 "$bin" 2>"$root/stderr" || status=$?
  if ((status != 0)); then
    echo "run $i failed with status $status; its last error output:"
    tail -n 3 "$root/stderr" | sed 's/^/  /'
    failed=1
  fi
  # The session's portal may still be unmounting its folder.
  for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$root" 2>/dev/null && break; sleep 0.3; done
done
exit $failed
