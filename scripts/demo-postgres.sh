# Sourced by demo.sh --postgres: a private PostgreSQL for the demo, its cluster in the folder
# $1 (made once), listening only on a Unix socket in that folder. The server joins demo.sh's
# pids, so it stops with the demo; $database becomes its connection string. As root the
# server runs as user nobody (initdb and postgres refuse root). The cluster's superuser is
# wms_admin; the application server connects as wms, which owns its database and nothing more.
start_demo_postgres() {
    local dir=$1 bin as=()
    bin=$(pg_config --bindir 2>/dev/null || true)
    if [ ! -x "$bin/initdb" ]; then
        bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    fi
    if [ ! -x "$bin/initdb" ]; then
        echo "no PostgreSQL server programs: run scripts/install-deps.sh" >&2
        exit 1
    fi
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
        chown "$(id -u nobody):$(id -g nobody)" "$dir"
    fi
    # A cluster of an older demo, made with wms as its superuser, is made again.
    if [ -f "$dir/data/PG_VERSION" ] && [ ! -f "$dir/data/wms-roles" ]; then
        rm -rf "$dir/data"
    fi
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        "${as[@]}" "$bin/initdb" -D "$dir/data" -U wms_admin -A trust -E UTF8 --no-locale \
            >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    # Neither a failing statement nor its error (which may quote a value) goes to the
    # server's log: either may carry a password digest. wms-appserver logs them masked.
    "${as[@]}" "$bin/postgres" -D "$dir/data" -k "$dir" -c listen_addresses= \
        -c log_min_error_statement=panic -c log_min_messages=log >"$dir/postgres.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 300); do
        "$bin/pg_isready" -q -h "$dir" && break
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    if ! "$bin/pg_isready" -q -h "$dir"; then
        cat "$dir/postgres.log" >&2
        echo "PostgreSQL did not start" >&2
        exit 1
    fi
    if [ ! -f "$dir/data/wms-roles" ]; then
        "$bin/psql" -q -h "$dir" -U wms_admin -d postgres \
            -c "create role wms login nosuperuser nocreatedb nocreaterole" \
            -c "create database wms owner wms" >/dev/null
        "${as[@]}" touch "$dir/data/wms-roles"
    fi
    # The socket folder is the host, its slashes written %2F.
    database="postgresql://wms@$(printf %s "$dir" | sed 's|/|%2F|g')/wms"
}
