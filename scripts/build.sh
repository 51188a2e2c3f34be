#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --asan). Prints the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=default
[ "${1:-}" = "--asan" ] && preset=asan
"$root/scripts/install-deps.sh" >&2
cmake --preset "$preset" -S "$root" >&2
cmake --build --preset "$preset" -j"$(nproc)" >&2
if [ "$preset" = asan ]; then echo "$root/build-asan"; else echo "$root/build"; fi
