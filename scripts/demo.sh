#!/usr/bin/env bash
# Builds everything and runs the system end to end on the embedded demo setup:
# wms-appserver on a demo database (build/demo/), Data.dat pointing at it, the demo message
# server with QvMessageClient in the tray, then WmsClient. Everything started here stops when
# the client ends. WMS_BUILD_DIR runs an existing build instead. --update shows the update
# hand-off on a copy of the programs (scripts/demo-update.sh, docs/update.md). --postgres keeps
# the demo data in a private PostgreSQL instead (build/demo/postgres, scripts/demo-postgres.sh).
# --tls sets up a site with wms-site (build/demo/site) and runs the link over TLS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Both programs are desktop programs: say so in one line rather than let the toolkit abort.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "demo.sh needs a display: run it on an X desktop, or as: xvfb-run -a scripts/demo.sh" >&2
    exit 1
fi

# The message client and the shell meet on the session bus; provide one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${WMS_DEMO_IN_BUS:-}" ]; then
    export WMS_DEMO_IN_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi

build=${WMS_BUILD_DIR:-$("$root/scripts/build.sh")}
bin="$build/bin"
demo="$build/demo"
mkdir -p "$demo"
shell_dir=$bin
update_args=()
if [ "${1:-}" = "--update" ]; then
    . "$root/scripts/demo-update.sh"
    prepare_update_demo "$bin" "$demo"
fi

# Everything started here, the two programs included, ends with the script: also on Ctrl-C,
# which background programs of a script would otherwise ignore.
pids=()
cleanup() {
    # A shell that the updater started again belongs to the demo as well.
    if [ "$shell_dir" != "$bin" ]; then pids+=($(pgrep -f "^$shell_dir/" || true)); fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# Starts a peer that prints "listening on ADDR:PORT" (port 0: it picks a free one) and
# sets $port to the port it names.
start_peer() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    pids+=($!)
    port=
    for _ in $(seq 1 600); do
        port=$(sed -n 's/.*listening on [0-9.]*:\([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$port" ] && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log" >&2
    echo "$1 did not start" >&2
    exit 1
}

database="$demo/wms.db"
if [[ " $* " == *" --postgres "* ]]; then
    . "$root/scripts/demo-postgres.sh"
    start_demo_postgres "$demo/postgres"
fi
# The machine's enrolment lies beside Data.dat only in the TLS demo: without it the link is plain.
tls_args=()
rm -f "$shell_dir/site-ca.pem" "$shell_dir/machine.pem" "$shell_dir/machine.key"
if [[ " $* " == *" --tls "* ]]; then
    site="$demo/site"
    # A site keeps its authority: a new one would shut out every machine enrolled before.
    [ -f "$site/ca.key" ] || "$bin/wms-site" init "$site"
    "$bin/wms-site" server "$site" --name localhost --ip 127.0.0.1
    "$bin/wms-site" client "$site" --name demo-machine
    install -m 0644 "$site/clients/demo-machine/site-ca.pem" "$site/clients/demo-machine/machine.pem" "$shell_dir/"
    install -m 0600 "$site/clients/demo-machine/machine.key" "$shell_dir/"
    tls_args=(--tls-cert "$site/server.pem" --tls-key "$site/server.key" --tls-ca "$site/ca.pem"
              --tls-crl "$site/crl.pem")
fi
start_peer "$demo/msgserver.log" "$bin/wms-msgserver" --port 0
msg_port=$port
# Told of every base-data change, so that the shell's cache stays fresh.
start_peer "$demo/appserver.log" "$bin/wms-appserver" --database "$database" --demo --port 0 \
    --message-server "127.0.0.1:$msg_port" "${update_args[@]}" "${tls_args[@]}"
app_port=$port

# The shell never creates its cache folder; an installation provides it.
mkdir -p "$shell_dir/CacheData"
rm -f "$shell_dir/Data.dat"
"$bin/wms-accountset" --file "$shell_dir/Data.dat" add --name "演示帐套" --ip 127.0.0.1 --port "$app_port" --active
# The update check asks the update object of the same server.
printf '[connect]\nport=%s\n' "$app_port" >"$shell_dir/data.ini"
printf '[MessageClient]\nhost=127.0.0.1\nPort=%s\n' "$msg_port" >"$bin/config.ini"

# In the tray; where the desktop has none (the client says so at once), with its window.
"$bin/QvMessageClient" >"$demo/msgclient.log" 2>&1 &
pids+=($!)
msgclient_shown=
for _ in $(seq 1 30); do
    if grep -q "no system tray" "$demo/msgclient.log"; then
        kill "${pids[-1]}" && wait "${pids[-1]}" 2>/dev/null || true
        unset 'pids[-1]'
        "$bin/QvMessageClient" -Show >"$demo/msgclient.log" 2>&1 &
        pids+=($!)
        msgclient_shown=1
        break
    fi
    sleep 0.1
done

echo "wms-appserver: 127.0.0.1:$app_port, database $database (log: $demo/appserver.log)"
if [ ${#tls_args[@]} -gt 0 ]; then
    echo "  TLS: site $site; the shell presents $shell_dir/machine.pem (wms-site client, enrolled as demo-machine)"
fi
if [ -n "$msgclient_shown" ]; then
    echo "wms-msgserver: 127.0.0.1:$msg_port; no tray here: QvMessageClient shows its window"
else
    echo "wms-msgserver: 127.0.0.1:$msg_port; QvMessageClient runs in the tray"
fi
echo "  push a message number: $bin/wms-msgsend --port $msg_port 7025 (the shell reloads its rights)"
echo "demo operators (each password is the operator number):"
echo "  admin  administrator, every function and warehouse"
echo "  op1    operator, warehouses CK01 and CK02"
echo "  off1   disabled account"
"$shell_dir/WmsClient" &
pids+=($!)
wait "${pids[-1]}" || true
if [ "${1:-}" = "--update" ]; then wait_for_update_demo; fi
