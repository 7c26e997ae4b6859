#!/usr/bin/env bash
# tools/vm-hid-test.sh's time bounds, with a stand-in for qemu that plays a guest: one that KVM
# cannot start (hung, or qemu refusing), one that stops after a check, one that is slow but keeps
# making progress. The real kernel is still packed (the script needs one with uhid, else this
# skips as the VM test does).
#
#   vm_script_test.sh SCENARIO      kvm-hangs | kvm-refused | stalls | slow-but-steady
set -euo pipefail
scenario=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: what it prints is what the test program would say on the console.
cat >"$work/qemu-system-x86_64" <<'QEMU'
#!/usr/bin/env bash
kvm=0
for arg in "$@"; do [[ $arg == -enable-kvm ]] && kvm=1; done
case $SCENARIO:$kvm in
  kvm-hangs:1) exec sleep 600 ;;
  kvm-refused:1) echo "Could not access KVM kernel module: No such device"; exit 1 ;;
  stalls:*) echo "STARTED: kernel test"; echo "PASS: one"; exec sleep 600 ;;
  slow-but-steady:*)
    echo "STARTED: kernel test"
    for i in 1 2 3 4 5 6 7 8 9 10 11 12; do sleep 0.25; echo "PASS: check $i"; done
    echo "RESULT: PASS (0 of 12 checks failed)" ;;
  *) echo "STARTED: kernel test"; echo "PASS: one"; echo "RESULT: PASS (0 of 1 checks failed)" ;;
esac
QEMU
chmod +x "$work/qemu-system-x86_64"

status=0
SCENARIO=$scenario PATH="$work:$PATH" VM_ACCELERATOR=kvm VM_START_KVM_SECONDS=1 VM_START_EMULATED_SECONDS=5 \
  VM_CHECK_SECONDS=2 bash "$root/tools/vm-hid-test.sh" /bin/true >"$work/out" 2>&1 || status=$?
cat "$work/out"
((status == 77)) && exit 77

expect() {  # expect STATUS LINE...: the script's exit status and lines of its output
  local want=$1 failed=0
  shift
  if ((status != want)); then echo "TEST FAIL: exit status $status, not $want"; failed=1; fi
  for line in "$@"; do
    grep -qxF -- "$line" "$work/out" || { echo "TEST FAIL: no line \"$line\""; failed=1; }
  done
  exit $failed
}
case $scenario in
  kvm-hangs)
    expect 0 "KVM: the guest did not start within 1 s; the machine is started again with the processor emulated" ;;
  kvm-refused)
    expect 0 "KVM: qemu ended (status 1) before the guest started: Could not access KVM kernel module: No such device; the machine is started again with the processor emulated" ;;
  stalls)
    expect 1 "PASS: one" "FAIL: no next check within 2 s after the last line (KVM)" ;;
  slow-but-steady)
    expect 0 "PASS: check 12" "RESULT: PASS (0 of 12 checks failed)" ;;
esac
