#!/usr/bin/env bash
# Runs the tests under the sanitizers, outside the default CI run (docs/fuzzing.md):
#
#   tools/sanitize.sh asan [ctest options]   the whole suite with AddressSanitizer (leaks included)
#                                            and UndefinedBehaviorSanitizer, built in build-asan/
#   tools/sanitize.sh tsan [ctest options]   the threaded parts with ThreadSanitizer, in build-tsan/
#
# Any finding fails its test. The suppressions (tools/sanitizers/*.supp) carry one line of reason
# each. SANITIZE_JOBS sets the build and test jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${SANITIZE_JOBS:-4}

kind=${1:-}
case $kind in
  asan) option=-DKAVRO_SANITIZE=ON folder=build-asan ;;
  tsan) option=-DKAVRO_TSAN=ON folder=build-tsan ;;
  *)
    echo "usage: tools/sanitize.sh asan|tsan [ctest options]" >&2
    exit 2
    ;;
esac
shift

supp=$root/tools/sanitizers
# intercept_tls_get_addr=0: this compiler's runtime takes some dynamic TLS blocks of today's glibc
# for an old layout and reads a bogus range from them, so the leak check's tracer crashes at exit
# in programs whose threads use TLS of loaded libraries (the PipeWire backend's).
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
export TSAN_OPTIONS=second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0
export NO_AT_BRIDGE=1

# Built with the options set: the build runs tools of its own, sanitized too (skins, ring tones).
bash tools/setup.sh --tests
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" -DKAVRO_TESTS=ON -DKAVRO_BENCH=OFF >/dev/null
cmake --build "$folder" -j"$jobs"

select=()
if [[ $kind == tsan ]]; then
  # The parts that run threads of their own: the run loop and notifications, the bus transport,
  # the audio I/O threads (simulated and PipeWire) and the shared virtual devices, routing, the
  # HID threads (simulated and hidraw) and the handsets' own, the console's sender and poller and
  # Skype workers, the recorder's writer and reading threads, the playback library, the run loop
  # inside the toolkit's loop, the programs end to end.
  select=(-L "^(foundation|skypeapi|coreaudio|sim_audio|portrouter|iokit|sim_iokit|linux_iokit|linux_audio|ui|vd40800|handset_sim|displayhandset|deviceaccess|console|console_skype|mtcoreaudio|screens|cc_core|recorder_engine|recorder_app|playback|skypesim|fuzz_replay)_tests$")
fi
exec dbus-run-session -- tools/with-display.sh ctest --test-dir "$folder" -j"$jobs" --output-on-failure --timeout 1200 \
  "${select[@]}" "$@"
