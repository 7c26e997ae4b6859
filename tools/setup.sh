#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, test and run its demo.
# Idempotent and non-interactive; run as root on Debian 12.
#   --fuzz   also clang and its runtime libraries, for the fuzzing build (tools/fuzz.sh)
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev dbus dbus-x11 xvfb xauth libplist-utils x11-utils
  # the window manager the window tests run under (tools/with-display.sh)
  openbox
  # user interface
  libwxgtk3.2-dev libgtk-3-dev libcairo2-dev libx11-dev
  # the window tests type on a display of their own (XTest)
  libxtst-dev
  # encoders, smart pointers, audio files
  libmp3lame-dev libboost-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # bus and property lists
  libglib2.0-dev libplist-dev
  # fonts and pictures
  libfreetype-dev libfontconfig-dev libpng-dev fonts-urw-base35 fonts-liberation2 fonts-arphic-uming
  # hot-plug of real handsets (the HID backend on Linux)
  libudev-dev
  # independent checks of our recordings
  ffmpeg sox libsox-fmt-mp3 mediainfo
  # the command-line encoder the MP3 writer is timed against (bench)
  lame
  # the audio backend of a Linux desktop, and the private daemon its tests start (python3 reads
  # what pw-dump says)
  libpipewire-0.3-dev pipewire pipewire-bin wireplumber python3
)

for arg in "$@"; do
  case $arg in
    # libFuzzer, ASan and UBSan for clang come with its runtime libraries.
    --fuzz) PACKAGES+=(clang libclang-rt-dev) ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
# The end-to-end test of the HID backend boots Debian's kernel in a small virtual machine; only
# where the machine can run one with KVM (elsewhere that test says so and is skipped).
if [[ -e /dev/kvm ]]; then
  PACKAGES+=(qemu-system-x86 linux-image-amd64)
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
