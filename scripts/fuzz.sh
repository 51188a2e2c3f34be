#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset fuzz, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/): the packet reader, the remote-call decoder, the
# settings files, Data.dat, the changes kept beside a packet file, the message relay's frames,
# the update offers and the server's reading of statements (dialect and log masking); runs
# each for a few seconds, starting from its seeds in fuzz/corpus/. A finding ends it with an error and
# leaves the input in build-fuzz/.
#   scripts/fuzz.sh [SECONDS]    seconds per harness, default 5
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
"$root/scripts/install-deps.sh" >&2
cmake --preset fuzz -S "$root" >&2
cmake --build --preset fuzz -j"$(nproc)" >&2

# The harnesses of file readers write a file per input: in memory where the system offers it.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d -p "$shm")
export TMPDIR=$scratch
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for pair in packetreader:packet wiredecoder:wire inifile:ini accountsetfile:datadat changefile:changes \
    messageframe:msgframe updateoffers:offers sqldialect:sql; do
  harness=${pair%%:*}
  seeds=${pair##*:}
  mkdir -p "$scratch/$seeds"
  # New inputs go to the scratch folder; the committed seeds are only read.
  status=0
  "$root/build-fuzz/bin/wms-fuzz-$harness" -max_total_time="$seconds" -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$harness-" \
    "$scratch/$seeds" "$root/fuzz/corpus/$seeds" >"$scratch/$harness.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$harness.log" >&2
    echo "fuzz: wms-fuzz-$harness found a fault" >&2
    exit 1
  fi
  echo "fuzz: wms-fuzz-$harness, $seconds s: $(grep -E '^stat::number_of_executed_units' "$scratch/$harness.log" | awk '{print $2}') inputs, no fault"
done
