#!/usr/bin/env bash
# The demo end to end, as the README tells it, checked from outside: it finishes, the handset
# rings, answers and records, alice's hang-up stops the recording, and the recording holds both
# sides of the call (the handset's 440 Hz near side and alice's 1000 Hz far side) from the answer
# to the hang-up, read by ffprobe and sox.
#   demo_test.sh DEMO_PROGRAM
set -uo pipefail
demo=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1
out="$home/demo.out"
fail() { echo "FAIL: $*"; echo "--- demo output:"; cat "$out"; exit 1; }

dbus-run-session -- xvfb-run -a "$demo" >"$out" 2>&1 || fail "the demo did not finish"
grep -q '^demo      done$' "$out" || fail "no 'done'"

# The steps in the README's order; the recorder answered for the handset's devices.
steps=$(grep -n -e 'pressing the handset.s green key' -e 'recording the call' -e 'talking until alice hangs up' \
  -e 'alice hung up: stopping the recording' -e 'SET STATUS STOP' "$out" | cut -d: -f1 | tr '\n' ' ')
[ "$(echo $steps | wc -w)" = 5 ] || fail "missing steps"
[ "$steps" = "$(echo $steps | tr ' ' '\n' | sort -n | tr '\n' ' ')" ] || fail "steps out of order: $steps"
grep -q '^rec->cc   AUDIO_IN KAVROUSBAudio:Kite-2 USB Phone' "$out" || fail "the recorder did not bind the handset"

recording=$(sed -n 's/^demo      recording: //p' "$out")
[ -f "$recording" ] || fail "no recording at '$recording'"
probe=$(ffprobe -v error -show_entries stream=codec_name,channels,duration -of default=nw=1 "$recording")
echo "$probe" | grep -q 'codec_name=pcm_s16le' || fail "not 16-bit PCM: $probe"
duration=$(echo "$probe" | sed -n 's/^duration=//p')
# alice hangs up 8 s after answering; the record key comes a fraction of a second after the answer.
awk -v d="$duration" 'BEGIN { exit !(d > 7.0 && d < 9.0) }' || fail "recording lasts $duration s, not answer to hang-up"
rms() { sox "$recording" -n "$@" stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'; }
# Each band holds well under 0.001 of the other tone: a level above 0.02 is that side's own.
near=$(rms sinc 390-490)
far=$(rms sinc 900-1100)
echo "near side (440 Hz) RMS $near, far side (1000 Hz) RMS $far, $duration s"
awk -v n="$near" -v f="$far" 'BEGIN { exit !(n > 0.02 && f > 0.02) }' || fail "both sides are not in the recording"
# Both sides last to the end: the last second still holds each tone.
tail="$home/tail.wav"
sox "$recording" "$tail" trim -1.0
recording=$tail
near=$(rms sinc 390-490)
far=$(rms sinc 900-1100)
awk -v n="$near" -v f="$far" 'BEGIN { exit !(n > 0.02 && f > 0.02) }' || fail "a side ends before the hang-up"
echo "ok"
