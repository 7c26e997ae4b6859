#!/usr/bin/env bash
# Builds the suite and runs the demo on a private session bus, with a virtual display for the
# recorder's window (Debian 12, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The demo and the programs it starts, not the tests.
cmake --build build --target kavro_demo
exec dbus-run-session -- xvfb-run -a build/bin/kavro-demo
