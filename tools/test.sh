#!/usr/bin/env bash
# Builds the suite and runs every test: on a private session bus, with a virtual display managed by
# a window manager for the windowed programs (the window tests each get a display of their own). Installs what is missing first (Debian 12, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_TESTS=ON >/dev/null
cmake --build build
export NO_AT_BRIDGE=1
# The tests against a PipeWire daemon of their own skip where it cannot run; here it must.
export KAVRO_REQUIRE_PIPEWIRE=1
exec dbus-run-session -- tools/with-display.sh ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300
