# Checks an installed tree; sourced by the install and package tests.
# Usage: check_installed_files ROOT PREFIX EXEC
#   ROOT    the scratch root the files were installed or unpacked into
#   PREFIX  the installation prefix inside it (/usr, /opt/sundrel)
#   EXEC    the Exec value the desktop entry must have
fail() {
    echo "FAIL: $*"
    exit 1
}
pass() { echo "PASS: $*"; }

check_installed_files() {
    local root=$1 prefix=$2 exec=$3
    local share="$root$prefix/share"

    for program in sundrel sundrel-cli; do
        [[ -x "$root$prefix/bin/$program" ]] || fail "$prefix/bin/$program is not installed"
    done

    local entry="$share/applications/sundrel.desktop"
    [[ -f "$entry" ]] || fail "no desktop entry at $prefix/share/applications"
    local report
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [[ -z "$report" ]] || fail "desktop-file-validate has remarks: $report"
    grep -qx 'Version=1.0' "$entry" || fail "the entry's Version is not 1.0"
    grep -qx "Exec=$exec %f" "$entry" || fail "Exec is '$(grep '^Exec=' "$entry")', not '$exec %f'"
    grep -qx 'MimeType=application/x-sundrel-qorvani;' "$entry" || fail "the entry lacks the type"

    local package="$share/mime/packages/sundrel-qorvani.xml"
    [[ -f "$package" ]] || fail "no MIME package at $prefix/share/mime/packages"
    report=$(xmllint --noout "$package" 2>&1) || fail "xmllint: $report"

    local metainfo="$share/metainfo/org.sundrel.sundrel.metainfo.xml"
    [[ -f "$metainfo" ]] || fail "no AppStream metainfo at $prefix/share/metainfo"
    report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $report"
    grep -q '<launchable type="desktop-id">sundrel.desktop</launchable>' "$metainfo" ||
        fail "the metainfo does not launch sundrel.desktop"

    local size
    for size in 16 32 48 64 128 256; do
        local icon="$share/icons/hicolor/${size}x$size/apps/sundrel.png"
        [[ -f "$icon" ]] || fail "no ${size}x$size icon"
        file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
            fail "the ${size}x$size icon is $(file -b "$icon")"
    done
    grep -q '<svg' "$share/icons/hicolor/scalable/apps/sundrel.svg" 2>/dev/null ||
        fail "no scalable icon"

    for page in sundrel sundrel-cli; do
        zcat "$share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^\.TH \"$page\" \"1\"" ||
            fail "no gzipped manual page $page(1)"
    done
    local copyright="$share/doc/sundrel/copyright"
    grep -q '^License: Expat' "$copyright" 2>/dev/null || fail "no copyright file with the license"
    grep -q '<project_license>MIT</project_license>' "$metainfo" ||
        fail "the metainfo names no project license"
    pass "files in place under $prefix; desktop entry, MIME package and metainfo validate"
}

# A manifest without its extension is still a manifest to the desktop: the MIME package
# alone, in a scratch data folder, recognises the first line of one that the installed
# sundrel-cli wrote, with and without a UTF-8 byte order mark.
# Usage: check_manifest_detection ROOT PREFIX SCRATCH
check_manifest_detection() {
    local root=$1 prefix=$2 scratch=$3
    local data="$scratch/data"
    mkdir -p "$data/mime/packages" "$scratch/files"
    cp "$root$prefix/share/mime/packages/sundrel-qorvani.xml" "$data/mime/packages/"
    XDG_DATA_HOME="$data" update-mime-database "$data/mime" || fail "update-mime-database failed"

    head -c 3000 /dev/urandom >"$scratch/files/film.bin"
    "$root$prefix/bin/sundrel-cli" split "$scratch/files/film.bin" -n 2 </dev/null \
        >"$scratch/cli.log" 2>&1 || fail "the installed sundrel-cli failed: $(cat "$scratch/cli.log")"
    mv "$scratch/files/film.qorvani" "$scratch/files/film"
    { printf '\357\273\277'; cat "$scratch/files/film"; } >"$scratch/files/film-bom"
    printf 'plain text\n' >"$scratch/files/notes"

    local name expected type
    for name in film:application/x-sundrel-qorvani film-bom:application/x-sundrel-qorvani \
        notes:text/plain; do
        expected=${name#*:}
        name=${name%%:*}
        type=$(XDG_DATA_HOME="$data" gio info -a standard::content-type "$scratch/files/$name" |
            sed -n 's/^ *standard::content-type: //p')
        [[ "$type" == "$expected" ]] || fail "a manifest named '$name' is '$type', not $expected"
    done
    pass "a manifest without its extension is recognised by its content"
}

# Started from its installed place, the window program registers nothing for its user
# when the desktop reads the installed files (the prefix's share folder is in
# XDG_DATA_DIRS); where it doesn't, the program registers itself as a build-folder copy
# does. Runs on the offscreen platform, each start ended once its settings are written.
# Usage: check_installed_copy_registration ROOT PREFIX SCRATCH
check_installed_copy_registration() {
    local root=$1 prefix=$2 scratch=$3
    local program="$root$prefix/bin/sundrel"
    run_installed() { # the XDG_DATA_DIRS to run with; prints the user's data folder
        local home
        home=$(mktemp -d "$scratch/home-XXXXXX")
        mkdir -m 700 "$home/runtime"
        HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
            XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_DIRS="$1" \
            QT_QPA_PLATFORM=offscreen "$program" >"$home/log" 2>&1 &
        local pid=$! deadline=$((SECONDS + 20))
        until [[ -f "$home/config/sundrel/tirn.icx" ]]; do
            if ((SECONDS >= deadline)) || ! kill -0 "$pid" 2>/dev/null; then
                kill -9 "$pid" 2>/dev/null
                wait "$pid" 2>/dev/null
                echo "the installed sundrel did not start: $(cat "$home/log")" >&2
                return 1
            fi
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        echo "$home/data"
    }
    local data
    mkdir -p "$scratch"
    data=$(run_installed "$root$prefix/share:/usr/share") || fail "see above"
    [[ ! -e "$data/applications" && ! -e "$data/mime" ]] ||
        fail "the installed copy registered itself: $(find "$data" -type f)"
    data=$(run_installed /usr/share) || fail "see above"
    grep -qx "Exec=$program %f" "$data/applications/sundrel.desktop" 2>/dev/null ||
        fail "a copy the desktop doesn't know as installed did not register itself"
    pass "the installed copy registers nothing; uncovered, it registers itself"
}
