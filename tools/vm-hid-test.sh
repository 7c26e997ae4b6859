#!/usr/bin/env bash
# Runs the HID backend's end-to-end test on a real kernel: boots Debian's kernel in a small
# virtual machine (qemu, with KVM where it can) whose initramfs holds the test program as /init, the shared
# libraries it needs and the kernel modules of the HID stack (hid with hidraw, hid-generic, uhid).
#
#   tools/vm-hid-test.sh TEST_PROGRAM [LIBRARY...]
#
# LIBRARY: libraries the program loads by name at run time (ldd cannot see them); each goes to
# its own path, as does every library ldd finds for the program and for them.
# Exits 0 when every check in the machine passed, 1 when one failed or the machine stopped making
# progress, and 77 (skipped, saying why) where no such machine can be run here.
#
# The time allowed follows what the machine is doing. The test program says "STARTED:" on the
# console as soon as it runs, then a PASS or FAIL line per check: the guest must start within
# VM_START_KVM_SECONDS under KVM (else the machine is started again with the processor emulated,
# saying why) or VM_START_EMULATED_SECONDS emulated, and each next line must come within
# VM_CHECK_SECONDS of the one before. The emulated bounds fit a busy 2-core machine.
# VM_ACCELERATOR=kvm or emulated chooses instead of the machine's kind of KVM.
set -euo pipefail

start_kvm_seconds=${VM_START_KVM_SECONDS:-15}
start_emulated_seconds=${VM_START_EMULATED_SECONDS:-240}
check_seconds=${VM_CHECK_SECONDS:-120}
skip() { echo "SKIPPED: $*"; exit 77; }

(($# >= 1)) || { echo "usage: $0 TEST_PROGRAM [LIBRARY...]" >&2; exit 2; }
program=$(realpath -s "$1")
shift

[[ -e /dev/kvm ]] || skip "this machine offers no /dev/kvm"
[[ -r /dev/kvm && -w /dev/kvm ]] || skip "/dev/kvm cannot be opened by $(id -un)"
qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (tools/setup.sh installs it where /dev/kvm exists)"
command -v cpio >/dev/null || skip "cpio is not installed"
command -v modprobe >/dev/null || skip "modprobe is not installed"

# The newest kernel in /boot that has the uhid module.
kernel="" version=""
for candidate in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V); do
  v=${candidate#/boot/vmlinuz-}
  if [[ -n $(find "/lib/modules/$v" -name 'uhid.ko*' 2>/dev/null | head -n 1) ]]; then
    kernel=$candidate
    version=$v
  fi
done
[[ -n $kernel ]] || skip "no kernel with the uhid module in /boot (Debian's package linux-image-amd64)"
[[ -r $kernel ]] || skip "$kernel cannot be read by $(id -un)"

started=$(date +%s%N)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/usr/lib "$root"/usr/lib64 "$root"/usr/bin
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"
ln -s usr/bin "$root/bin"

# Puts a file into the machine at the path it has here, without debugging information (the
# machine's memory holds the whole initramfs).
place() {
  local target=$root$1
  [[ -e $target ]] && return
  mkdir -p "$(dirname "$target")"
  cp -L "$1" "$target"
  if [[ $1 == *.so* || $1 == "$program" ]] && command -v strip >/dev/null; then strip --strip-debug "$target" 2>/dev/null || true; fi
}

place "$program"
mv "$root$program" "$root/init"
for file in "$program" "$@"; do
  [[ $file == "$program" ]] || place "$(realpath -s "$file")"
  ldd_output=$(ldd "$file")
  if grep -q 'not found' <<<"$ldd_output"; then
    echo "FAIL: $file needs libraries that cannot be found:" >&2
    grep 'not found' <<<"$ldd_output" >&2
    exit 1
  fi
  for library in $(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }' <<<"$ldd_output"); do
    place "$library"
  done
done

# The modules, dependencies first; the program loads them in this order.
for module in hid hid-generic uhid; do
  modprobe -S "$version" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' >"$work/modules"
while read -r module; do
  place "$module"
  echo "$module" >>"$root/hid-modules"
done <"$work/modules"

if command -v zstd >/dev/null; then compress=(zstd -q -1 -T0); else compress=(gzip -1); fi
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | "${compress[@]}" >"$work/initrd"
built=$(date +%s%N)

# Room for the initramfs twice (packed and unpacked) besides the system: sanitizer builds bring
# programs several times the usual size.
unpacked_mb=$(du -sm "$root" | cut -f1)
memory_mb=$((512 + 2 * unpacked_mb))

now_ms() { echo $(($(date +%s%N) / 1000000)); }
to_ms() { awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }'; }
# The console without carriage returns and the firmware's terminal controls.
clean_console() { sed -e 's/\r//g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' "$work/console"; }

# Runs the machine with the accelerator's options until it powers off or stops making progress.
# Sets outcome: "result" (a RESULT line came), "not-started" (no STARTED line within the start
# bound), "stalled" (no next line within the check bound), or "ended" (qemu ended first, status in
# qemu_status); and why, started_ms, ran_ms.
qemu_pid=""
trap 'if [[ -n $qemu_pid ]]; then kill "$qemu_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
run_machine() {
  local start_limit=$1
  shift
  local began progress=0 seen deadline
  began=$(now_ms)
  "$qemu" "$@" -smp 2 -m "$memory_mb" -nographic -nic none -no-reboot \
    -kernel "$kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    </dev/null >"$work/console" 2>&1 &
  qemu_pid=$!
  deadline=$((began + $(to_ms "$start_limit")))
  outcome="" why="" started_ms="" qemu_status=0
  while :; do
    if ! kill -0 "$qemu_pid" 2>/dev/null; then
      wait "$qemu_pid" || qemu_status=$?
      if clean_console | grep -q '^RESULT:'; then outcome=result; else outcome=ended; fi
      break
    fi
    seen=$(clean_console | grep -c -E '^(STARTED|PASS|FAIL):' || true)
    if ((seen > progress)); then
      [[ -n $started_ms ]] || started_ms=$(($(now_ms) - began))
      progress=$seen
      deadline=$(($(now_ms) + $(to_ms "$check_seconds")))
    fi
    if (($(now_ms) > deadline)); then
      kill "$qemu_pid" 2>/dev/null || true
      wait "$qemu_pid" 2>/dev/null || true
      if ((progress == 0)); then
        outcome=not-started why="the guest did not start within $start_limit s"
      else
        outcome=stalled why="no next check within $check_seconds s after the last line"
      fi
      break
    fi
    sleep 0.1
  done
  qemu_pid=""
  ran_ms=$(($(now_ms) - began))
}

emulated=(-accel tcg -cpu max)
# KVM, unless it is the page-table based kind (kvm_pvm, found where this machine is itself a guest),
# which runs only guest kernels built for it: there qemu emulates the processor from the start.
# A guest that does not start under KVM within its bound (a KVM that cannot boot this kernel
# hangs it silently) is started again emulated.
choice=${VM_ACCELERATOR:-}
if [[ -z $choice && -d /sys/module/kvm_pvm ]]; then
  echo "KVM here is kvm_pvm, which cannot boot Debian's kernel: the processor is emulated"
  choice=emulated
fi
if [[ $choice == emulated ]]; then
  accelerator=emulated
  run_machine "$start_emulated_seconds" "${emulated[@]}"
else
  accelerator=KVM
  run_machine "$start_kvm_seconds" -enable-kvm -cpu host
  if [[ $outcome == not-started || ($outcome == ended && -z $started_ms) ]]; then
    [[ $outcome == ended ]] &&
      why="qemu ended (status $qemu_status) before the guest started: $(clean_console | tail -n 3 | paste -sd " ")"
    echo "KVM: $why; the machine is started again with the processor emulated"
    accelerator=emulated
    run_machine "$start_emulated_seconds" "${emulated[@]}"
  fi
fi

clean_console | tee "$work/output"
echo "kernel $version; initramfs of $(($(stat -c %s "$work/initrd") / 1048576)) MB built in $(((built - started) / 1000000)) ms;" \
  "$accelerator: the guest started after ${started_ms:-(never)} ms, the virtual machine ran $ran_ms ms"

if grep -q '^RESULT: PASS' "$work/output"; then exit 0; fi
if grep -q '^RESULT: FAIL' "$work/output"; then exit 1; fi
case $outcome in
  not-started | stalled) echo "FAIL: $why ($accelerator)" ;;
  *) echo "FAIL: the virtual machine ended (status $qemu_status) before the test program gave its result" ;;
esac
exit 1
