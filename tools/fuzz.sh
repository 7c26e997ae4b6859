#!/usr/bin/env bash
# Fuzzes the parsers of outside input (docs/fuzzing.md).
#
#   tools/fuzz.sh [TARGET|all] [SECONDS]      default: all targets, 600 s each
#   FUZZ_JOBS=4 tools/fuzz.sh all 600         four targets at a time (default 1)
#   FUZZ_KEEP_CORPUS=1 tools/fuzz.sh ...      also keeps what it found, minimized, as fuzz/corpus/<target>
#   tools/fuzz.sh --list                      the targets
#
# Builds the libFuzzer programs with clang in build-fuzz/ (installing clang first if needed),
# runs each target on a working copy of its corpus (build-fuzz/corpus/<target>) and copies every
# crash, leak, time-out or out-of-memory input into fuzz/regressions/<target>/, where the
# ordinary test run replays it (fuzz_replay_tests). A summary line per target gives its time,
# executions, coverage and findings; the logs are in build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz

target=${1:-all}
seconds=${2:-600}
jobs=${FUZZ_JOBS:-1}

targets_in_tree() { sed -n 's/^kavro_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt; }

if [[ $target == --list ]]; then
  targets_in_tree
  exit 0
fi
if [[ $target != all ]] && ! targets_in_tree | grep -qx "$target"; then
  echo "fuzz.sh: no target \"$target\"; tools/fuzz.sh --list names them" >&2
  exit 2
fi
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz.sh: SECONDS must be a whole number of seconds" >&2
  exit 2
fi

bash tools/setup.sh --fuzz
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKAVRO_FUZZ=ON -DKAVRO_BENCH=OFF >/dev/null
fi
if [[ $target == all ]]; then
  cmake --build "$build" --target fuzz_all -j"${FUZZ_BUILD_JOBS:-4}"
  mapfile -t run < <(targets_in_tree)
else
  cmake --build "$build" --target "fuzz_$target" -j"${FUZZ_BUILD_JOBS:-4}"
  run=("$target")
fi
mkdir -p "$build/logs" "$build/corpus" "$build/artifacts"

# What a run found, minimized into a fresh folder that holds the seeds (the fewest inputs that
# reach every feature the run reached), capped at FUZZ_CORPUS_FILES files and FUZZ_CORPUS_BYTES
# bytes besides the seeds (the largest go first), replaces the target's kept corpus.
keep_corpus() {
  local t=$1 work=$2 log=$3
  local fresh=$build/corpus-kept/$t
  rm -rf "$fresh"
  mkdir -p "$fresh"
  cp "fuzz/corpus/$t/"seed-* "$fresh/" 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_$t" -set_cover_merge=1 -detect_leaks=0 -timeout=25 \
    -rss_limit_mb=2048 "$fresh" "$work" >>"$log" 2>&1 || return 0
  local max_files=${FUZZ_CORPUS_FILES:-300} max_bytes=${FUZZ_CORPUS_BYTES:-1048576}
  local -a found
  while :; do
    mapfile -t found < <(cd "$fresh" && ls -S | grep -v '^seed-')
    local bytes=0 f
    for f in "${found[@]}"; do bytes=$((bytes + $(stat -c %s "$fresh/$f"))); done
    ((${#found[@]} <= max_files && bytes <= max_bytes)) && break
    rm -f "$fresh/${found[0]}"
  done
  find "fuzz/corpus/$t" -maxdepth 1 -type f ! -name 'seed-*' -delete
  for f in "${found[@]}"; do cp "$fresh/$f" "fuzz/corpus/$t/"; done
}

# One target: fuzz, then keep what it found.
fuzz_one() {
  local t=$1
  local work=$build/corpus/$t artifacts=$build/artifacts/$t/ log=$build/logs/$t.log
  mkdir -p "$work" "$artifacts" "fuzz/corpus/$t" "fuzz/regressions/$t"
  cp -n "fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  local dict=() words=
  case $t in
    cc_skype | screens_skype | console_skype) words=skype ;;
    recorder_commands | recorder_replies) words=recorder ;;
    plist | preferences | host_description | bundle_plist) words=plist ;;
  esac
  [[ -n $words ]] && dict=(-dict="fuzz/dict/$words.dict")
  # The targets that keep a program between inputs (keptRig, and the playback library, which keeps
  # its player and last file until the next call) hold on to what an input made, so libFuzzer's
  # leak check after such an input would run it again and scan the heap, again and again (it takes
  # most of a run): their leaks are checked when the process exits.
  local leaks=()
  case $t in
    cc_skype | screens_skype | console_skype | recorder_settings | recorder_commands | recorder_replies | recorder_player | \
      clip_player | kite1v1_reports | kite1v2_keys | kite2v2_keys | luma_reports | tarn_reports) leaks=(-detect_leaks=0) ;;
  esac
  # Inputs grow up to 16 KB (some kept regression inputs are far larger, and would otherwise make
  # every mutation that large); FUZZ_MAX_LEN changes it.
  local max_len=${FUZZ_MAX_LEN:-16384}
  local started=$SECONDS
  # UBSan already stops at its first finding (the build says so); the time-out catches hangs
  # and endless loops, the memory limit runaway allocations.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/sanitizers/lsan.supp} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$artifacts" "${dict[@]}" "${leaks[@]}" \
    "$work" "fuzz/regressions/$t" >"$log" 2>&1 || true
  local elapsed=$((SECONDS - started))
  local found=0
  for f in "$artifacts"*; do
    [[ -f $f ]] || continue
    cp "$f" "fuzz/regressions/$t/$(basename "$f")"
    rm -f "$f"
    found=$((found + 1))
  done
  if [[ ${FUZZ_KEEP_CORPUS:-0} == 1 ]]; then
    keep_corpus "$t" "$work" "$log"
  fi
  local execs cov ft
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-22s %6ss %12s execs %8s cov %8s ft %4s findings\n' \
    "$t" "$elapsed" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found"
}
export -f fuzz_one keep_corpus
export build seconds root

printf '%s\n' "${run[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
