# A double-click on a manifest, the way the desktops' openers do it; sourced by the
# package test. Everything the opener reads and starts lives in a scratch home and the
# unpacked package: the system's own MIME and application folders come after them, and the
# program a match starts is a stand-in `sundrel` that notes its argument.
# Usage: check_xdg_open ROOT SCRATCH
#   ROOT     the root the package was unpacked into (its files under ROOT/usr)
#   SCRATCH  an empty scratch folder
check_xdg_open() {
    local root=$1 scratch=$2
    local share="$root/usr/share"
    mkdir -p "$scratch/home/data" "$scratch/home/config" "$scratch/home/cache" "$scratch/bin" \
        "$scratch/files"
    # What the package's triggers do on installation: the MIME cache and the cache of
    # desktop entries by type.
    update-mime-database "$share/mime" >"$scratch/triggers.log" 2>&1 &&
        update-desktop-database "$share/applications" >>"$scratch/triggers.log" 2>&1 ||
        fail "the caches could not be made: $(cat "$scratch/triggers.log")"

    cat >"$scratch/bin/sundrel" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/opened"
EOF
    chmod +x "$scratch/bin/sundrel"
    head -c 3000 /dev/urandom >"$scratch/files/film.bin"
    "$root/usr/bin/sundrel-cli" split "$scratch/files/film.bin" -n 2 </dev/null \
        >"$scratch/cli.log" 2>&1 || fail "sundrel-cli split failed: $(cat "$scratch/cli.log")"
    local manifest="$scratch/files/film.qorvani"
    [[ -f "$manifest" ]] || fail "no manifest to open"

    # A clean environment: no session bus, no desktop hints but the one under test. The
    # display is only a name: the openers look whether one is set, and the stand-in needs
    # none.
    run_opener() {
        env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" \
            XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config" \
            XDG_CACHE_HOME="$scratch/home/cache" XDG_DATA_DIRS="$share:/usr/share" \
            XDG_CONFIG_DIRS="$scratch/home/config" DISPLAY=:99 \
            ${desktop:+XDG_CURRENT_DESKTOP=$desktop} "$@"
    }
    # Each desktop as the opener sees it: only XDG_CURRENT_DESKTOP tells them apart.
    local desktop type
    for desktop in "" LXQt KDE GNOME; do
        if [[ $desktop == KDE ]] && ! command -v kfmclient >/dev/null &&
            ! command -v kde-open5 >/dev/null; then
            # Under KDE xdg-utils hands the file to KDE's own opener, which reads the same
            # shared MIME database; without it there is nothing of ours to test.
            echo "SKIP: xdg-open under KDE: kfmclient and kde-open5 are not installed"
            continue
        fi
        rm -f "$scratch/opened"
        type=$(run_opener xdg-mime query filetype "$manifest" 2>/dev/null)
        [[ $desktop == KDE || "$type" == application/x-sundrel-qorvani ]] ||
            fail "under '${desktop:-no desktop}' xdg-mime says the manifest is '$type'"
        run_opener xdg-open "$manifest" >"$scratch/open.log" 2>&1 ||
            fail "xdg-open under '${desktop:-no desktop}' failed: $(cat "$scratch/open.log")"
        local deadline=$((SECONDS + 10))
        until [[ -s "$scratch/opened" ]] || ((SECONDS >= deadline)); do sleep 0.1; done
        [[ "$(cat "$scratch/opened" 2>/dev/null)" == "$manifest" ]] ||
            fail "xdg-open under '${desktop:-no desktop}' did not start sundrel with the manifest"
        pass "xdg-open under '${desktop:-no desktop}': $type, opened by sundrel"
    done
}
