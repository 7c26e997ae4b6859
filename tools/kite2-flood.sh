#!/usr/bin/env bash
# kite.2 under a Skype client that floods it: the program runs on the simulated host with its
# handset, the Skype client simulator sends RATE status texts a second of calls it does not have
# (each asks kite.2 for a call-history refresh) for SECONDS seconds, and kite.2's threads and
# resident size are sampled every INTERVAL seconds, from before the flood to after it. Prints
# "seconds threads kib sent" lines (the flood starts at 0; sent: the texts the simulator has sent
# so far), then the range of threads and resident size during the flood.
#
#   tools/kite2-flood.sh [SECONDS] [RATE] [INTERVAL] [BUILD]   (defaults 60 500 2 build)
#
# Run it on a session bus and a display of its own, as tools/run-test-program.sh does:
#   dbus-run-session -- tools/with-display.sh tools/kite2-flood.sh 60 500
set -euo pipefail
seconds=${1:-60}
rate=${2:-500}
interval=${3:-2}
build=$(cd "${4:-build}" && pwd)
work=$(mktemp -d)
cleanup() {
  [[ -n ${kite2:-} ]] && kill -TERM "$kite2" 2>/dev/null && wait "$kite2" 2>/dev/null || true
  [[ -n ${skype:-} ]] && kill -TERM "$skype" 2>/dev/null && wait "$skype" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home KAVRO_SESSION=$work XDG_CONFIG_HOME=$work/home/.config NO_AT_BRIDGE=1
mkdir -p "$HOME"

cat > "$work/host.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Devices</key><array>
<dict><key>Name</key><string>KAVRO Microphone with tovaCAP</string><key>UID</key><string>KAVROVirtualMicrophone</string>
  <key>InputChannels</key><integer>2</integer><key>OutputChannels</key><integer>2</integer><key>Loopback</key><true/></dict>
<dict><key>Name</key><string>KAVRO Speaker with tovaCAP</string><key>UID</key><string>KAVROVirtualSpeaker</string>
  <key>InputChannels</key><integer>2</integer><key>OutputChannels</key><integer>2</integer><key>Loopback</key><true/></dict>
<dict><key>Name</key><string>Built-in Output</string><key>UID</key><string>BuiltInOutput</string>
  <key>OutputChannels</key><integer>2</integer></dict>
</array>
<key>Handsets</key><array>
<dict><key>Model</key><string>kite.2</string><key>LocationID</key><integer>438304768</integer></dict>
</array></dict></plist>
EOF
export KAVRO_HOST=$work/host.plist

# The flood starts LEAD seconds after the simulator read its scenario (kite.2 has attached by then
# and loaded its lists), five texts at a time.
lead=15
awk -v lead=$lead -v seconds="$seconds" -v rate="$rate" 'BEGIN {
  print "USER alice FULLNAME Alice Example"
  print "CALL 7 TYPE INCOMING_P2P"; print "CALL 7 PARTNER_HANDLE alice"; print "CALL 7 STATUS MISSED"
  n = 0
  for (i = 0; i < seconds * rate; ++i) {
    printf "at %.3f notify CALL %d STATUS INPROGRESS\n", lead + int(i / 5) * 5 / rate, 100000 + i
  }
}' > "$work/flood.skype"

"$build/bin/skypesim" --scenario "$work/flood.skype" --log "$work/traffic.log" > "$work/skypesim.log" 2>&1 &
skype=$!
"$build/bin/kite2" > "$work/kite2.log" 2>&1 &
kite2=$!

sample() {  # seconds since the flood's start, threads, resident KiB, texts of the flood sent
  local tasks kib sent
  tasks=$(ls "/proc/$kite2/task" 2>/dev/null | wc -l)
  kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$kite2/status" 2>/dev/null || echo 0)
  sent=$(grep -c '^> CALL 1[0-9]* STATUS INPROGRESS' "$work/traffic.log" || true)
  echo "$(( $(date +%s) - flood )) $tasks $kib $sent"
}
flood=$(( $(date +%s) + lead - 1 ))  # the simulator read its scenario about a second after its start
end=$(( flood + seconds + 10 ))
: > "$work/samples"
sleep 5
while (( $(date +%s) <= end )); do
  kill -0 "$kite2" 2>/dev/null || { echo "kite2 ended: $(tail -n 3 "$work/kite2.log")"; exit 1; }
  sample | tee -a "$work/samples"
  sleep "$interval"
done
awk -v seconds="$seconds" '$1 >= 0 && $1 <= seconds {
  if (!n++ || $2 < tmin) tmin = $2; if ($2 > tmax) tmax = $2
  if (n == 1 || $3 < kmin) kmin = $3; if ($3 > kmax) kmax = $3
} END { printf "during the flood: threads %d to %d, resident %d KiB to %d KiB\n", tmin, tmax, kmin, kmax }' "$work/samples"
echo "kite.2 said: $(grep -c . "$work/kite2.log") lines; $(grep -m1 'notifications wait' "$work/kite2.log" || echo 'no overflow line')"
