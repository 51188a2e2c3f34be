#!/usr/bin/env bash
# Builds everything and runs the system end to end on the embedded demo setup:
# wms-appserver on a demo database (build/demo/), Data.dat pointing at it, then WmsClient.
# The server stops when the client ends. WMS_BUILD_DIR runs an existing build instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WMS_BUILD_DIR:-$("$root/scripts/build.sh")}
bin="$build/bin"
demo="$build/demo"
mkdir -p "$demo"

log="$demo/appserver.log"
# Port 0: the server takes a free port and names it in its first line.
"$bin/wms-appserver" --database "$demo/wms.db" --demo --port 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

port=
for _ in $(seq 1 600); do
    port=$(sed -n 's/.*listening on [0-9.]*:\([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$log" >&2; echo "wms-appserver did not start" >&2; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { cat "$log" >&2; echo "wms-appserver did not report its port" >&2; exit 1; }

# The shell never creates its cache folder; an installation provides it.
mkdir -p "$bin/CacheData"
rm -f "$bin/Data.dat"
"$bin/wms-accountset" --file "$bin/Data.dat" add --name "演示帐套" --ip 127.0.0.1 --port "$port" --active

echo "wms-appserver: 127.0.0.1:$port, database $demo/wms.db (log: $log)"
echo "demo operators (each password is the operator number):"
echo "  admin  administrator, every function and warehouse"
echo "  op1    operator, warehouses CK01 and CK02"
echo "  off1   disabled account"
"$bin/WmsClient"
