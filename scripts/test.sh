#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite on a private session bus.
#   scripts/test.sh           normal build in build/
#   scripts/test.sh --asan    AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --tsan    ThreadSanitizer build in build-tsan/ (for the tests that use threads)
# Further arguments go to ctest (e.g. -R tst_data).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=()
case "${1:-}" in
  --asan | --tsan) mode=("$1"); shift ;;
esac
build=$("$root/scripts/build.sh" "${mode[@]}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/data" "$scratch/config"
chmod 700 "$scratch/run"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"

dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
# The whole suite also gives each fuzz harness a short run.
if [ $# -eq 0 ]; then "$root/scripts/fuzz.sh" 5; fi
