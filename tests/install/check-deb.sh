#!/usr/bin/env bash
# The Debian package of a build: made with CPack into a scratch folder, unpacked with
# dpkg -x into a scratch root, its files checked where the desktop looks for them.
#   check-deb.sh BUILD_DIR [--lintian]
# With --lintian (a Release build) the package must also pass lintian without errors.
set -u
if [[ $# -lt 1 || $# -gt 2 || ( $# -eq 2 && $2 != --lintian ) ]]; then
    echo "usage: $0 BUILD_DIR [--lintian]" >&2
    exit 2
fi
build=$(realpath "$1")
lintian=${2:-}
tools="cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli xmllint file xdg-open
update-mime-database update-desktop-database mimetype"
[[ -z $lintian ]] || tools="$tools lintian"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not installed"
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=installed-files.sh
. "$(dirname "$0")/installed-files.sh"
# shellcheck source=xdg-open.sh
. "$(dirname "$0")/xdg-open.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -20 "$scratch/cpack.log")"
packages=("$scratch"/out/*.deb)
[[ ${#packages[@]} -eq 1 && -f "${packages[0]}" ]] || fail "cpack made no single .deb"
deb=${packages[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for needed in qt6-qpa-plugins qt6-translations-l10n shared-mime-info xdg-utils \
    libfile-mimeinfo-perl libqt6widgets6 libxxhash0 libc6; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$(dpkg-deb -f "$deb" Package)" == sundrel ]] || fail "the package is not named sundrel"
pass "$(basename "$deb"): Depends: $depends"

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
check_installed_files "$scratch/root" /usr sundrel
# Nothing outside /usr, and no build paths in the package.
outside=$(cd "$scratch/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z "$outside" ]] || fail "files outside /usr: $outside"
check_xdg_open "$scratch/root" "$scratch/open"

if [[ -n $lintian ]]; then
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
    status=$?
    cat "$scratch/lintian.log"
    ((status == 0)) || fail "lintian found errors"
    pass "lintian: no errors ($(grep -c '^W:' "$scratch/lintian.log") warnings)"
fi
echo "deb: all passed"
