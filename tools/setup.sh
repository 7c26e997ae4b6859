#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and run its demo (tools/demo.sh).
# Idempotent and non-interactive; run as root on Debian 12.
#   --tests  also what only the tests and benchmarks need (tools/test.sh, tools/sanitize.sh)
#   --fuzz   also clang and its runtime libraries, for the fuzzing build (tools/fuzz.sh), with --tests
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # the demo's private session bus and virtual display
  dbus xvfb xauth
  # user interface
  libwxgtk3.2-dev libgtk-3-dev libcairo2-dev libx11-dev
  # encoders, smart pointers, audio files
  libmp3lame-dev libboost-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # bus and property lists
  libglib2.0-dev libplist-dev
  # fonts and pictures
  libfreetype-dev libfontconfig-dev libpng-dev fonts-urw-base35 fonts-liberation2 fonts-arphic-uming
  # hot-plug of real handsets (the HID backend on Linux)
  libudev-dev
  # the audio backend of a Linux desktop
  libpipewire-0.3-dev
)
TEST_PACKAGES=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev dbus-x11 libplist-utils x11-utils
  # the window tests type on a display of their own (XTest), under a window manager
  # (tools/with-display.sh)
  libxtst-dev openbox
  # independent checks of our recordings
  ffmpeg sox libsox-fmt-mp3 mediainfo
  # the command-line encoder the MP3 writer is timed against (bench)
  lame
  # the PipeWire daemon the tests start for themselves (python3 reads what pw-dump says)
  pipewire pipewire-bin wireplumber python3
)

tests=0
for arg in "$@"; do
  case $arg in
    --tests) tests=1 ;;
    # libFuzzer, ASan and UBSan for clang come with its runtime libraries.
    --fuzz) tests=1 PACKAGES+=(clang libclang-rt-dev) ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
if ((tests)); then
  PACKAGES+=("${TEST_PACKAGES[@]}")
  # The end-to-end test of the HID backend boots Debian's kernel in a small virtual machine; only
  # where the machine can run one with KVM (elsewhere that test says so and is skipped).
  if [[ -e /dev/kvm ]]; then
    PACKAGES+=(qemu-system-x86 linux-image-amd64)
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
