#!/usr/bin/env bash
# Installs the udev rule that lets the user at the seat use the handsets' HID interfaces, so that
# the control center and kite.2 drive real handsets without root. Run once, as root, after a build:
#   sudo bash tools/install-udev-rule.sh [build folder]
# Unplug and replug the handsets afterwards (or they are re-triggered here).
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
rule=/etc/udev/rules.d/70-kavro-handsets.rules
"$build/bin/kavro-udev-rule" > "$rule.new"
mv "$rule.new" "$rule"
echo "installed $rule:"
cat "$rule"
if command -v udevadm >/dev/null; then
  udevadm control --reload-rules || true
  udevadm trigger --subsystem-match=hidraw || true
fi
