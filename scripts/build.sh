#!/usr/bin/env bash
# Configures and builds into build/ (build-asan/ with --asan, build-tsan/ with --tsan).
# Prints the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  --tsan) preset=tsan ;;
esac
"$root/scripts/install-deps.sh" >&2
cmake --preset "$preset" -S "$root" >&2
cmake --build --preset "$preset" -j"$(nproc)" >&2
if [ "$preset" = default ]; then echo "$root/build"; else echo "$root/build-$preset"; fi
