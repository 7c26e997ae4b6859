#!/usr/bin/env bash
# Runs a command on a virtual display of its own, managed by a real window manager (openbox), as
# on a desktop: windows get their frames and the manager's placement, focus and pointer belong to
# this command alone. The display number is chosen by the X server (-displayfd), so any number of
# these run side by side; the command starts once the manager has taken the screen, and the
# server and the manager end with it. The command's exit status is this script's.
#   with-display.sh COMMAND [ARGS...]
set -uo pipefail

dir=$(mktemp -d)
server= manager=
cleanup() {
  [[ -n $manager ]] && kill "$manager" 2>/dev/null
  [[ -n $server ]] && kill "$server" 2>/dev/null
  [[ -n $manager ]] && wait "$manager" 2>/dev/null
  [[ -n $server ]] && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

fail() {
  echo "with-display.sh: $*" >&2
  exit 125
}

# Waits up to 30 s (in 20 ms steps) until the check succeeds; false when it never does.
await() {
  for ((i = 0; i < 1500; ++i)); do
    "$@" && return 0
    sleep 0.02
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
await grep -qs . "$dir/display" || fail "the X server did not start: $(cat "$dir/server.log")"
display=":$(head -n1 "$dir/display")"
export DISPLAY=$display
# Test programs that put windows on the screen look for this before starting a display of their own.
export KAVRO_MANAGED_DISPLAY=$display
unset WAYLAND_DISPLAY

# A manager of its own settings (the defaults), whatever the user's configuration holds.
printf '<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n' >"$dir/rc.xml"
XDG_CONFIG_HOME="$dir" XDG_CACHE_HOME="$dir" openbox --sm-disable --config-file "$dir/rc.xml" \
  >"$dir/manager.log" 2>&1 &
manager=$!
# A manager that has taken the screen names its check window on the root window.
managing() {
  kill -0 "$manager" 2>/dev/null || fail "the window manager ended: $(cat "$dir/manager.log")"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
await managing || fail "the window manager did not take the display"

"$@"
