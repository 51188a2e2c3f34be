#!/usr/bin/env bash
# Five minutes (or $1 seconds) of continuous injected input on a private X server: the idle
# time must never read as a second or more, so the idle timer never drops the server link.
# Too long for the test suite, which runs the same check for three seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WMS_BUILD_DIR:-$("$root/scripts/build.sh")}
seconds=${1:-300}
WMS_IDLE_SOAK_SECONDS=$seconds QTEST_FUNCTION_TIMEOUT=$(((seconds + 120) * 1000)) \
    "$build/bin/tst_x11idle" continuousInputNeverReadsAsIdle
