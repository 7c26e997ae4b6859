#!/usr/bin/env bash
# The demo, run inside a private session bus by tools/demo.sh: the Skype client simulator and the
# control center talk, and every line that crosses between them is printed as it happens
# ("<" a command the simulator received, ">" a notification it sent).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
log=$(mktemp)
trap 'kill $sim $cc 2>/dev/null || true; rm -f "$log"' EXIT

"$bin/skypesim" --log "$log" --scenario docs/examples/demo.skype &
sim=$!
tail -n +1 -f "$log" --pid=$$ &
sleep 1
"$bin/kavro-control-center" &
cc=$!
sleep "${KAVRO_DEMO_SECONDS:-8}"
kill -TERM $cc
wait $cc
echo "control center quit cleanly"
