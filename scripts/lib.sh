# Shell functions that the project's scripts share; sourced, never run.

# step NAME COMMAND [ARGUMENT...]: runs the command between a line that names
# the step and one that says how long it took.
step() {
    local name="$1"
    shift
    echo "== $name"
    local start=$SECONDS
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

# start_display SCRATCH [SCREEN]: an X server of the caller's own (Xvfb), with
# no window manager, on a free display number, for this shell and what it
# starts (DISPLAY); its process in xvfb_pid, for the caller to end.
start_display() {
    local scratch="$1" screen="${2:-1280x1024x24}"
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do
        [[ -s "$scratch/display" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$scratch/display" ]]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$scratch/display")"
}

# windows_fonts: in the current Wine prefix, the fonts of Windows' dialogs
# (Qt's default font among them) are Liberation Sans, which has Arial's
# metrics. Wine's prefix has none of Windows' fonts, and what it falls back on
# here is a math font whose metrics put a line edit's text outside the line.
windows_fonts() {
    local family
    for family in "MS Shell Dlg" "MS Shell Dlg 2" Tahoma "Segoe UI" Arial; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /t REG_SZ \
            /d "Liberation Sans" /f >/dev/null
    done
}

# wine_session SCRATCH: for the rest of the calling script, an X display of
# its own (Wine's graphics driver needs one even for programs that draw
# offscreen) and one Wine server for the prefix in WINEPREFIX, kept up so
# that each program starts in a fraction of a second instead of seconds;
# both end, and SCRATCH goes, when the script does.
wine_session() {
    wine_scratch="$1"
    xvfb_pid=
    trap end_wine_session EXIT
    start_display "$wine_scratch"
    wineserver -k 2>/dev/null || true
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot --init
    # Wine's desktop process lives only while some program uses it, and the
    # program that starts it hands it its output: a reader of that output to
    # its end, CTest, would wait for each test's desktop to close, seconds
    # after the test. A program that holds the desktop for the session, with
    # no output of anyone's, keeps it up and away from the tests' output.
    wine notepad.exe </dev/null >/dev/null 2>&1 &
}

end_wine_session() {
    wineserver -k 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$wine_scratch"
}
