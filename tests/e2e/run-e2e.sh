#!/usr/bin/env bash
# End-to-end test of the window program on a virtual X display:
#   run-e2e.sh SUNDREL SUNDREL_CLI
# Needs xvfb-run (xvfb, xauth), xdotool, xwininfo and xprop (x11-utils); exits 77
# (skipped) without them. With openbox installed the windows get a real window
# manager, and the window's outer frame is measured; without it (or with
# SUNDREL_E2E_WINDOW_MANAGER=none) only the client. Everything runs with a temporary HOME and XDG folders, and every
# process it starts is killed at the end, whatever happens.
set -u

if [[ $# -ne 2 ]]; then
    echo "usage: $0 SUNDREL SUNDREL_CLI" >&2
    exit 2
fi
sundrel=$(realpath "$1")
cli=$(realpath "$2")

for tool in xvfb-run xauth xdotool xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not installed"
        exit 77
    fi
done

# First pass: start a private X server around the second pass. An X server that
# doesn't answer (a display number raced with a server still going away) gets the
# second pass to exit 75, and another try on another display. -noreset: by default
# the server resets whenever its last client leaves, refusing connections meanwhile.
if [[ "${SUNDREL_E2E_INSIDE:-}" != 1 ]]; then
    # xvfb-run leaves its X server running when its own clean-up trips; the second pass
    # notes the server's process id here so that it can be ended all the same.
    SUNDREL_E2E_SERVER_FILE=$(mktemp)
    export SUNDREL_E2E_SERVER_FILE
    end_server() {
        local pid
        pid=$(<"$SUNDREL_E2E_SERVER_FILE")
        if [[ -n "$pid" && "$(cat "/proc/$pid/comm" 2>/dev/null)" == Xvfb ]]; then
            kill "$pid"
        fi
        : >"$SUNDREL_E2E_SERVER_FILE"
    }
    trap 'end_server; rm -f "$SUNDREL_E2E_SERVER_FILE"' EXIT
    for attempt in 1 2 3; do
        SUNDREL_E2E_INSIDE=1 timeout -k 10 300 \
            xvfb-run -a -n $((100 + RANDOM % 800)) \
            -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$sundrel" "$cli"
        status=$?
        end_server
        [[ $status -ne 75 ]] && exit "$status"
        echo "the X server did not answer (try $attempt)"
    done
    exit 1
fi

display_number=${DISPLAY#*:}
display_number=${display_number%%.*}
read -r server_pid <"/tmp/.X$display_number-lock" && echo "$server_pid" >"$SUNDREL_E2E_SERVER_FILE"

display_answers() { xwininfo -root >/dev/null 2>&1; }
for _ in $(seq 50); do
    display_answers && break
    sleep 0.2
done
display_answers || exit 75

work=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-e2e-XXXXXX")
started=()

cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME SESSION_MANAGER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

main_title='^Sundrel V1\.0'
box_title='^提示：'

fail() {
    echo "FAIL: $*"
    echo "--- windows on the display:"
    xwininfo -root -tree 2>&1 | grep -v 'has no name' | head -40
    for log in "$work"/*.log; do
        [[ -s "$log" ]] && { echo "--- $(basename "$log"):"; tail -20 "$log"; }
    done
    exit 1
}
pass() { echo "PASS: $*"; }

# Repeats a command every 0.2 s until it succeeds; fails after $1 seconds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS >= deadline)) && return 1
        sleep 0.2
    done
}

# Visible windows of a process whose title matches a pattern, one id a line.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null; }
has_window() { [[ -n "$(windows_of "$1" "$2")" ]]; }
is_gone() { ! kill -0 "$1" 2>/dev/null; }

start() { # log-name, then the command line
    local log="$work/$1.log"
    shift
    "$@" >"$log" 2>&1 &
    started+=($!)
    last_pid=$!
}

# Gives a window the keyboard focus; there is no window manager to do it.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# Presses Return in the one message box of a process.
dismiss_box() {
    local box
    box=$(windows_of "$1" "$box_title" | head -1)
    [[ -n "$box" ]] || return 1
    focus "$box"
    sleep 0.3
    xdotool key --clearmodifiers Return
}

exit_code_of() {
    local status=0
    wait "$1" || status=$?
    echo "$status"
}

window_manager_runs() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
if [[ "${SUNDREL_E2E_WINDOW_MANAGER:-openbox}" == openbox ]] && command -v openbox >/dev/null; then
    start openbox openbox
    wait_for 10 window_manager_runs || fail "openbox did not start"
    window_manager=yes
else
    window_manager=""
fi

# The window's size "WxH" with its frame when a window manager draws one.
outer_size() {
    local width height left=0 right=0 top=0 bottom=0 extents
    read -r width height < <(xwininfo -id "$1" |
        awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    if [[ -n "$extents" ]]; then
        IFS=', ' read -r left right top bottom <<<"$extents"
    fi
    echo "$((width + left + right))x$((height + top + bottom))"
}

# The size the window asks the window manager to keep it at: "minimum maximum".
size_hints() {
    xprop -id "$1" WM_NORMAL_HINTS | awk '
        /minimum size:/ {min=$(NF-2) "x" $NF}
        /maximum size:/ {max=$(NF-2) "x" $NF}
        END {print min, max}'
}

# A 500 x 500 window, title bar and borders included. With no window manager there is
# no frame to measure: the client is then 500 wide and at most 500 tall.
right_size() {
    local size
    size=$(outer_size "$1")
    if [[ -n "$window_manager" ]]; then
        [[ "$size" == 500x500 ]]
    else
        [[ "$size" =~ ^500x([0-9]+)$ ]] && ((BASH_REMATCH[1] <= 500 && BASH_REMATCH[1] >= 400))
    fi
}

# --- 1. The first instance shows its window, 500 x 500, of a fixed size.
start first "$sundrel"
first=$last_pid
wait_for 20 has_window "$first" "$main_title" || fail "no window titled 'Sundrel V1.0…' appeared"
main=$(windows_of "$first" "$main_title" | head -1)
focus "$main"
wait_for 5 right_size "$main" || fail "the window is $(outer_size "$main") in all, not 500x500"
size=$(outer_size "$main")
read -r minimum maximum < <(size_hints "$main")
client=$(xwininfo -id "$main" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$minimum" == "$client" && "$maximum" == "$client" ]] ||
    fail "the window can be resized: client $client, minimum $minimum, maximum $maximum"
title=$(xdotool getwindowname "$main")
pass "first instance shows '$title', $size in all, fixed (client $client)"
sleep 1
has_window "$first" "$box_title" && fail "the first instance shows a message box"

# --- 2. A second instance is refused and leaves the first running.
start second "$sundrel"
second=$last_pid
# Its refusal comes when its window first becomes active; with no window manager on
# the display, the window gets the focus from here.
focused=""
deadline=$((SECONDS + 20))
until has_window "$second" "$box_title"; do
    second_main=$(windows_of "$second" "$main_title" | head -1)
    if [[ -n "$second_main" && -z "$focused" ]]; then
        focus "$second_main"
        focused=yes
    fi
    is_gone "$second" && fail "the second instance ended without a message"
    ((SECONDS >= deadline)) && fail "the second instance shows no '提示：' box"
    sleep 0.2
done
dismiss_box "$second" || fail "cannot press Return in the second instance's box"
wait_for 10 is_gone "$second" || fail "the second instance still runs after OK"
status=$(exit_code_of "$second")
[[ "$status" == 0 ]] || fail "the second instance ended with status $status"
is_gone "$first" && fail "the first instance ended too"
pass "a second instance is refused and ends; the first runs on"

# --- 3. The association the program registered for itself.
entry="$XDG_DATA_HOME/applications/sundrel.desktop"
package="$XDG_DATA_HOME/mime/packages/sundrel-qorvani.xml"
[[ -f "$entry" ]] || fail "no desktop entry at $entry"
[[ -f "$package" ]] || fail "no MIME package at $package"
grep -q 'pattern="\*\.qorvani"' "$package" || fail "the MIME package has no *.qorvani glob"
grep -qx 'MimeType=application/x-sundrel-qorvani;' "$entry" || fail "the entry lacks the MIME type"
for icon in 16x16/apps/sundrel.png 32x32/apps/sundrel.png scalable/apps/sundrel.svg; do
    [[ -s "$XDG_DATA_HOME/icons/hicolor/$icon" ]] || fail "icon $icon missing"
done
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=${exec_line% %f}
[[ "$program" != "$exec_line" ]] || fail "Exec does not end in ' %f': $exec_line"
if [[ "$program" == \"*\" ]]; then
    program=${program:1:-1}
fi
[[ "$program" -ef "$sundrel" ]] || fail "Exec starts '$program', not the program"
pass "desktop entry, MIME package and icons are in place; Exec=$exec_line"

# Splits a random file with the command-line tool, removes the source and merges it
# back with the window program; the merge must show no window, only its closing box.
# Arguments: test name, folder to start in, manifest argument as given to the program.
merge_check() {
    local name=$1 start_in=$2 argument=$3
    local pid
    pushd "$start_in" >/dev/null || fail "cannot enter $start_in"
    start "$name" "$program" "$argument"
    popd >/dev/null || fail "cannot return from $start_in"
    pid=$last_pid
    local deadline=$((SECONDS + 30))
    until has_window "$pid" "$box_title"; do
        has_window "$pid" "$main_title" && fail "$name: the main window was shown"
        is_gone "$pid" && fail "$name: ended without a message"
        ((SECONDS >= deadline)) && fail "$name: no message box after the merge"
        sleep 0.2
    done
    has_window "$pid" "$main_title" && fail "$name: the main window was shown"
    dismiss_box "$pid" || fail "$name: cannot press Return in the box"
    wait_for 10 is_gone "$pid" || fail "$name: still running after the box"
    local status
    status=$(exit_code_of "$pid")
    [[ "$status" == 0 ]] || fail "$name: ended with status $status"
}

data="$work/data with blanks"
mkdir -p "$data"

split_source() { # file name, size in bytes
    head -c "$2" /dev/urandom >"$data/$1"
    cp "$data/$1" "$work/$1.original"
    "$cli" split "$data/$1" -n 3 </dev/null >"$work/cli.log" 2>&1 ||
        fail "sundrel-cli split $1 failed: $(cat "$work/cli.log")"
    rm "$data/$1"
}

# --- 4. Opening a manifest through the entry's command merges it without a window.
split_source "report.bin" 300007
[[ -f "$data/report.qorvani" ]] || fail "the split wrote no manifest"
merge_check association / "$data/report.qorvani"
cmp -s "$data/report.bin" "$work/report.bin.original" || fail "the merged file differs"
[[ ! -e "$data/report.qorvani" && ! -e "$data/report_1.bin" ]] || fail "pieces or manifest left"
is_gone "$first" && fail "the first instance ended during the merge"
pass "the manifest merged byte for byte without a window, while another instance ran"

# --- 5. A relative path with an upper-case extension, taken against the start folder.
split_source "体积.dat" 5000
mv "$data/体积.qorvani" "$data/体积.QORVANI"
merge_check relative "$data" "体积.QORVANI"
cmp -s "$data/体积.dat" "$work/体积.dat.original" || fail "the relative merge differs"
pass "a relative manifest path with an upper-case extension merged"

passed=5
# --- 6. Closing asks first: No keeps the program, Yes ends it and frees the lock. The
# close request comes from the window manager (Alt+F4), so only with one.
if [[ -n "$window_manager" ]]; then
    question_title='^询问：'
    close_and_answer() { # the key that answers the question
        xdotool windowactivate --sync "$main" 2>/dev/null || focus "$main"
        xdotool key --clearmodifiers alt+F4
        wait_for 10 has_window "$first" "$question_title" || fail "closing asks no '询问：' question"
        focus "$(windows_of "$first" "$question_title" | head -1)"
        sleep 0.3
        xdotool key --clearmodifiers "$1"
    }
    close_and_answer Escape
    question_gone() { ! has_window "$first" "$question_title"; }
    wait_for 10 question_gone || fail "the question stays open"
    sleep 0.5
    is_gone "$first" && fail "answering No ended the program"
    close_and_answer alt+y
    wait_for 10 is_gone "$first" || fail "answering Yes did not end the program"
    status=$(exit_code_of "$first")
    [[ "$status" == 0 ]] || fail "the program ended with status $status"

    start next "$sundrel"
    next=$last_pid
    wait_for 20 has_window "$next" "$main_title" || fail "no window after the first ended"
    sleep 2
    has_window "$next" "$box_title" && fail "refused although the first instance has ended"
    pass "closing asks; No keeps the program, Yes ends it and the next start is not refused"
    passed=6
fi

echo "e2e: $passed passed, 0 failed"
