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
grep -Eq '^demo +done$' "$out" || fail "no 'done'"

# The line number of the first line that matches, after line $2 (0 when none).
first() { awk -v after="${2:-0}" -v pattern="$1" 'NR > after && $0 ~ pattern { print NR; found = 1; exit } END { if (!found) print 0 }' "$out"; }
# The lines of the patterns come in this order, each after the one before.
in_order() {
  local at=0 next
  for pattern in "$@"; do
    next=$(first "$pattern" "$at")
    [ "$next" != 0 ] || fail "missing or out of order: '$pattern'"
    at=$next
  done
}

# The steps in the README's order; the recorder answered for the handset's devices.
in_order 'pressing the handset.s green key' 'recording the call' 'talking until alice hangs up' \
  'alice hung up: stopping the recording' 'SET STATUS STOP'
grep -Eq '^rec->cc +AUDIO_IN KAVROUSBAudio:Kite-2 USB Phone' "$out" || fail "the recorder did not bind the handset"

# kite.2's part: started and attached with the older display handset, alice's call answered on
# it and recorded from its record key, its screens printed as they change, its menu, call lists
# and contacts walked.
in_order 'kite.2: the older display handset plugged in' '^kite.2 +status: Ready' 'kite.2: waiting for alice to call' \
  'pressing the older handset.s green key' 'kite.2: answered' 'pressing the older handset.s record key' \
  'kite.2: talking until alice hangs up' 'kite.2: the menu, the received calls' 'kite.2: the contacts' '^demo +done'
console_start=$(first 'kite.2: the older display handset plugged in')
pictures=$(awk -v from="$console_start" 'NR > from && /^kite.2 +handset display:/' "$out" | wc -l)
[ "$pictures" -ge 12 ] || fail "only $pictures of the older handset's screens printed"
# What went to Skype and the recorder meanwhile (their lines come as they are read: no order).
record_key=$(first 'pressing the older handset.s record key')
for pattern in 'ALTER CALL [0-9]+ ANSWER' 'GET CALL [0-9]+ TIMESTAMP'; do
  [ "$(first "$pattern" "$console_start")" != 0 ] || fail "kite.2 sent no '$pattern'"
done
for pattern in '^kite.2->rec +SET STATUS RECORD' '^rec->kite.2 +STATUS RECORDING'; do
  [ "$(first "$pattern" "$record_key")" != 0 ] || fail "no '$pattern' after the older handset's record key"
done

# The recorder's polls (presence checks, PING and PONG) shown once with a count, not line by line.
polls=$(grep -cE ' (GET STATUS|STATUS IDLE|PING|PONG)$' "$out")
[ "$polls" -le 60 ] || fail "$polls lines of polls: the repeated ones are not folded"
grep -Eq '^kite.2->rec +GET STATUS  \(([0-9]+ times|once) more\)$' "$out" || fail "no count of kite.2's repeated polls"

recording=$(sed -n 's/^demo *recording: //p' "$out")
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
