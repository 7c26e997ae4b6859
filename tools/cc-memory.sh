#!/usr/bin/env bash
# The control center's memory under steady calls: the program runs on the simulated host with
# five simulated handsets (one of each model), the Skype client simulator brings in a call every
# minute (it rings 5 s, is answered, lasts 30 s, ends), and the program's resident size is
# sampled every INTERVAL seconds. Prints "seconds kib" lines, then the growth per minute over the
# second half of the run (after the first calls have filled what is filled once).
#
#   tools/cc-memory.sh MINUTES [INTERVAL] [BUILD]     (BUILD: the build folder, default build)
#
# Run it on a session bus and a display of its own, as tools/run-test-program.sh does:
#   dbus-run-session -- xvfb-run -a tools/cc-memory.sh 60 30
# KAVRO_MEMORY_TOOL may name a program the control center runs under (heaptrack, say).
set -euo pipefail
minutes=${1:?minutes}
interval=${2:-30}
build=$(cd "${3:-build}" && pwd)
work=$(mktemp -d)
cleanup() {
  [[ -n ${cc:-} ]] && kill -TERM "$cc" 2>/dev/null && wait "$cc" 2>/dev/null || true
  [[ -n ${skype:-} ]] && kill -TERM "$skype" 2>/dev/null && wait "$skype" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home KAVRO_SESSION=$work XDG_CONFIG_HOME=$work/home/.config NO_AT_BRIDGE=1
mkdir -p "$HOME"

device() {  # name uid in out loopback
  local streams=""
  [[ $3 -gt 0 ]] && streams+="<key>InputChannels</key><array><integer>$3</integer></array>"
  [[ $4 -gt 0 ]] && streams+="<key>OutputChannels</key><array><integer>$4</integer></array>"
  echo "<dict><key>Name</key><string>$1</string><key>UID</key><string>$2</string>$streams<key>Loopback</key><$5/></dict>"
}
handset() {  # model location
  echo "<dict><key>Model</key><string>$1</string><key>LocationID</key><integer>$2</integer></dict>"
}
cat > "$work/host.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Devices</key><array>
$(device "KAVRO Microphone with tovaCAP" KAVROVirtualMicrophone 2 2 true)
$(device "KAVRO Speaker with tovaCAP" KAVROVirtualSpeaker 2 2 true)
$(device "Built-in Microphone" BuiltInMicrophone 2 0 false)
$(device "Built-in Output" BuiltInOutput 0 2 false)
</array>
<key>DefaultInput</key><string>BuiltInMicrophone</string>
<key>DefaultOutput</key><string>BuiltInOutput</string>
<key>Handsets</key><array>
$(handset Kite-2v2 336592896)
$(handset Kite-1v1 337641472)
$(handset Kite-1v2 338690048)
$(handset LUMA 339738624)
$(handset Tarn 340787200)
</array>
</dict></plist>
EOF
export KAVRO_HOST=$work/host.plist

# One call a minute for the whole run.
{
  echo "USER alice FULLNAME Alice Example"
  echo "USER alice ONLINESTATUS ONLINE"
  for ((call = 0; call < minutes + 1; ++call)); do
    id=$((1000 + call)) at=$((10 + 60 * call))
    echo "at $at CALL $id PARTNER_HANDLE alice"
    echo "at $at CALL $id TYPE INCOMING_P2P"
    echo "at $at CALL $id STATUS RINGING"
    echo "at $((at + 5)) CALL $id STATUS INPROGRESS"
    echo "at $((at + 35)) CALL $id STATUS FINISHED"
  done
} > "$work/calls.skype"

"$build/bin/skypesim" --scenario "$work/calls.skype" &
skype=$!
${KAVRO_MEMORY_TOOL:-} "$build/bin/kavro-control-center" > "$work/cc.log" 2>&1 &
cc=$!
sleep 2
# The control center itself, also when it runs under a tool.
pid=$cc
[[ -n ${KAVRO_MEMORY_TOOL:-} ]] && pid=$(pgrep -n -f "^$build/.*MacOS/KAVRO Control Center" || echo "$cc")

samples=()
start=$(date +%s)
end=$((start + 60 * minutes))
while (( $(date +%s) <= end )); do
  kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  now=$(( $(date +%s) - start ))
  echo "$now $kib"
  samples+=("$now:$kib")
  sleep "$interval"
done
half=$(( ${#samples[@]} / 2 ))
first=${samples[$half]} last=${samples[-1]}
awk -v a="$first" -v b="$last" 'BEGIN {
  split(a, x, ":"); split(b, y, ":");
  if (y[1] > x[1]) printf "growth over the second half: %.1f KiB a minute (%d KiB to %d KiB)\n", (y[2] - x[2]) * 60 / (y[1] - x[1]), x[2], y[2];
}'
