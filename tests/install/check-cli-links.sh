#!/usr/bin/env bash
# The command-line program stands on its own: no Qt and no ICU among the libraries it
# loads, so scripts and servers need no window toolkit.
#   check-cli-links.sh PATH_TO_SUNDREL_CLI
set -u
if [[ $# -ne 1 ]]; then
    echo "usage: $0 PATH_TO_SUNDREL_CLI" >&2
    exit 2
fi
libraries=$(ldd "$1") || { echo "FAIL: ldd $1 failed"; exit 1; }
unwanted=$(grep -Ei 'libQt|libicu' <<<"$libraries")
if [[ -n "$unwanted" ]]; then
    echo "FAIL: sundrel-cli loads Qt or ICU:"
    echo "$unwanted"
    exit 1
fi
echo "PASS: sundrel-cli loads $(grep -c '=>' <<<"$libraries") libraries, none of Qt or ICU"
