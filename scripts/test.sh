#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite on a private session bus.
#   scripts/test.sh           normal build in build/
#   scripts/test.sh --asan    AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
# Further arguments go to ctest (e.g. -R tst_data).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=()
if [ "${1:-}" = "--asan" ]; then mode=(--asan); shift; fi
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

dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
