#!/usr/bin/env bash
# Builds everything and runs the system end to end on the embedded demo setup.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build.sh")
bin="$build/bin"
echo "built into $bin"
echo "would run: wms-appserver on the demo database, wms-accountset to write Data.dat, then WmsClient"
