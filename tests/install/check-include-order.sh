#!/bin/sh
# The sources keep the rooms' order, and the check sees a file that breaks it: a
# back-arrow from stream to cipher, an include across the wings, a source outside the
# rooms.
set -eu
root=$1
"$root/scripts/check-includes" "$root"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/foundation" "$root/engine" "$root/platform" "$root/cli" "$root/app" "$copy/"
mkdir "$copy/scripts"
cp "$root/scripts/check-includes" "$copy/scripts/"

plant() {
    file=$1 line=$2 expected=$3
    cp "$copy/$file" "$copy/$file.orig" 2>/dev/null || : >"$copy/$file.orig"
    printf '%s\n' "$line" >>"$copy/$file"
    if output=$("$copy/scripts/check-includes" "$copy" 2>&1); then
        echo "check-includes passed with $line in $file" >&2
        exit 1
    fi
    case "$output" in
    *"$expected"*) ;;
    *)
        echo "check-includes did not say '$expected': $output" >&2
        exit 1
        ;;
    esac
    mv "$copy/$file.orig" "$copy/$file"
    [ -s "$copy/$file" ] || rm "$copy/$file"
}

plant engine/stream/image_stream.h '#include "engine/cipher/image_cipher.h"' \
    "engine/stream/image_stream.h"
plant engine/recovery/recovery_set.h '#include "engine/password/password_stream.h"' \
    "a room beside it"
plant engine/base/progress.h '#include "platform/posix_calls.h"' "a room above it"
plant cli/main.cpp '#include "app/main_window.h"' "a room beside it"
plant engine/commands/merge_command.cpp '#include "tests/support/oracles/byte_ops.h"' \
    "which only tests use"
plant engine/loose.cpp '' "outside the rooms"
"$copy/scripts/check-includes" "$copy"
echo "include order kept; each planted include refused"
