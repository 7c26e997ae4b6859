#!/usr/bin/env bash
# Times recmix against the command-line encoders, whole process against whole process, on the
# same sound and with the same settings (stereo, 44.1 kHz; MP3 at 128 kbit/s, LAME quality 2,
# joint stereo; AAC at the encoders' default bit rate):
#   MP3: recmix --mp3 NEAR FAR OUT   against   lame -b 128 -q 2 -m j MIX OUT
#   M4A: recmix --m4a NEAR FAR OUT   against   ffmpeg -i MIX -c:a aac OUT
# NEAR is pink noise, FAR a tone sweep; MIX is the two summed at full level (as the recorder
# mixes) into both channels of one file, the very sound recmix encodes, made beforehand and not
# timed (recmix reads, converts and mixes both sides itself). The runs
# alternate between the two programs; the medians and their ratio are printed.
#
# usage: bench/recorder/compare_encoders.sh [BUILD_DIR] [MINUTES] [RUNS]
set -euo pipefail

build=${1:-build}
minutes=${2:-10}
runs=${3:-5}
recmix=$(cd "$build" && pwd)/bin/recmix
for tool in sox lame ffmpeg "$recmix"; do
  command -v "$tool" >/dev/null || { echo "compare_encoders: $tool is missing (bash tools/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=$((minutes * 60))
sox -n -r 44100 -c 1 -b 16 "$work/near.wav" synth "$seconds" pinknoise vol 0.3
sox -n -r 44100 -c 1 -b 16 "$work/far.wav" synth "$seconds" sine 300-3000 vol 0.3
sox -m -v 1 "$work/near.wav" -v 1 "$work/far.wav" -c 2 "$work/mix.wav"

# Wall-clock seconds of one run (its output removed first, so every run writes a new file).
timed() {
  local out=$1
  shift
  rm -f "$out"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

compare() {
  local name=$1 ours=$2 theirs=$3
  shift 3
  local a=() b=()
  for ((i = 0; i < runs; i++)); do
    a+=("$(timed "$work/ours.$name" $ours)")
    b+=("$(timed "$work/theirs.$name" $theirs)")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-4s %d min of audio: recmix %6.2f s, %-7s %6.2f s, ratio %.2f   (runs: recmix %s; %s %s)\n' \
    "$name" "$minutes" "$ma" "${theirs%% *}" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')" \
    "${a[*]}" "${theirs%% *}" "${b[*]}"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
compare mp3 "$recmix --mp3 $work/near.wav $work/far.wav $work/ours.mp3" \
  "lame --quiet -b 128 -q 2 -m j $work/mix.wav $work/theirs.mp3"
compare m4a "$recmix --m4a $work/near.wav $work/far.wav $work/ours.m4a" \
  "ffmpeg -v error -nostdin -i $work/mix.wav -c:a aac $work/theirs.m4a"
