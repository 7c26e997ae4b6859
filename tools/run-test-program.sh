#!/usr/bin/env bash
# Runs one test program directly, all its tests in one process, as a developer would: on a
# session bus and a display of its own managed by a window manager, with a fresh HOME. ctest runs
# every test program this way too (the "<program>.direct" cases), so that no test passes only in a
# process of its own.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" NO_AT_BRIDGE=1
exec dbus-run-session -- "$(dirname "$0")/with-display.sh" "$@"
