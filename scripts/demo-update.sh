# Sourced by demo.sh --update: a demo installation that is offered a newer release.
#   $demo/install/   copies of the built programs, the TLS plug-in and the module libraries,
#                    ZZQv_Update.inf 2.7.0.0
#   $demo/release/   the release 2.8.0.0: the built shell with another version note, QvUpdate,
#                    the TLS plug-in
#   $demo/update-offers.ini   the update server's offer of that release to every customer
# Sets shell_dir to the installation and update_args to the server's options.

# The five module libraries the shell loads; the loader's test libraries stay in the build.
module_libraries() {
    local bin=$1 name
    for name in WmsBaseData WmsInOut WmsStock WmsCharts WmsReports; do
        echo "$bin/$name.so"
    done
}

prepare_update_demo() {
    local bin=$1 demo=$2
    local install="$demo/install" release="$demo/release"
    local modules
    mapfile -t modules < <(module_libraries "$bin")
    rm -rf "$install" "$release"
    mkdir -p "$install" "$release"
    cp "$bin/WmsClient" "$bin/QvUpdate" "$bin/wms-tls.so" "${modules[@]}" "$install/"
    printf '[Version]\nVersion=2.7.0.0\n' >"$install/ZZQv_Update.inf"

    # The version note of 2.8.0.0: namesz 4, descsz 8, type 1, "WMS", then MS and LS.
    printf '\x04\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00WMS\x00\x08\x00\x02\x00\x00\x00\x00\x00' \
        >"$demo/note-2.8.bin"
    objcopy --update-section .note.wms.version="$demo/note-2.8.bin" "$bin/WmsClient" "$release/WmsClient"
    cp "$bin/QvUpdate" "$bin/wms-tls.so" "${modules[@]}" "$release/"
    printf '[*/*]\nVersion=2.8.0.0\nFolder=%s\n' "$release" >"$demo/update-offers.ini"

    shell_dir=$install
    update_args=(--update-config "$demo/update-offers.ini")
}

# The first shell ends at the hand-off; wait for the updater and the shell it starts again.
wait_for_update_demo() {
    while pgrep -f "^$shell_dir/" >/dev/null; do sleep 1; done
}
