#!/usr/bin/env bash
# `cmake --install` of a build into scratch roots, the way a distribution stages it:
#   check-install.sh BUILD_DIR
# Into /usr the desktop entry starts "sundrel" from PATH; into /opt/sundrel, which is on
# no PATH, it names the program by its full path. The installed files must validate.
set -u
if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(realpath "$1")
for tool in desktop-file-validate appstreamcli xmllint file update-mime-database gio; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not installed"
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=installed-files.sh
. "$(dirname "$0")/installed-files.sh"

install_into() { # root, prefix
    DESTDIR="$1" cmake --install "$build" --prefix "$2" >"$scratch/install.log" 2>&1 ||
        fail "cmake --install --prefix $2 failed: $(tail -5 "$scratch/install.log")"
}

install_into "$scratch/usr-root" /usr
check_installed_files "$scratch/usr-root" /usr sundrel
check_manifest_detection "$scratch/usr-root" /usr "$scratch/detection"
check_installed_copy_registration "$scratch/usr-root" /usr "$scratch/starts"

install_into "$scratch/opt-root" /opt/sundrel
check_installed_files "$scratch/opt-root" /opt/sundrel /opt/sundrel/bin/sundrel
echo "install: all passed"
