#!/usr/bin/env bash
# installer.sh MSI REBUILT_MSI FEED_XML ARTIFACTS
#
# The Windows installer as a user and an administrator meet it, under Wine on
# an X server of the test's own, in a Wine prefix made for the test (a fresh
# computer):
#   - it installs silently, per machine: the programs and what they load under
#     Program Files, the Start-menu entry, the entry in the installed programs;
#   - the installed calculator, with nothing configured but the feed's address
#     (a fake feed on 127.0.0.1), converts 100 "€ » $" on its first press
#     through the rate service it starts itself, with the user's regional
#     setting's decimal separator: "108,32" in Spanish; a second calculator, in
#     English, finds that service listening and shows "108.32";
#   - a rebuilt installer of the same version installs over the copy, which
#     stays one installed program;
#   - uninstalling while the service runs leaves nothing of it behind.
# The service listens at the calculator's built-in address, a fixed port: run
# this in a network namespace of its own (tests/support/own-network.sh).
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

if (($# != 4)); then
    echo "usage: $0 MSI REBUILT_MSI FEED_XML ARTIFACTS" >&2
    exit 2
fi
msi=$(realpath "$1")
rebuilt_msi=$(realpath "$2")
feed_xml=$(realpath "$3")
artifacts=$4
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")

scratch=$(mktemp -d)
xvfb_pid=
feed_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    [[ -n "$feed_pid" ]] && kill "$feed_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_display "$scratch" 1024x768x24

# The feed, as the ECB publishes it, on a port the system picks.
mkdir "$scratch/feed"
cp "$feed_xml" "$scratch/feed/eurofxref-daily.xml"
python3 -u -m http.server --bind 127.0.0.1 --directory "$scratch/feed" 0 \
    >"$scratch/feed.log" 2>&1 &
feed_pid=$!
feed_port=
for _ in $(seq 100); do
    feed_port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$scratch/feed.log" | head -n1)
    [[ -n "$feed_port" ]] && break
    sleep 0.1
done
[[ -n "$feed_port" ]] || fail "the fake feed did not start: $(cat "$scratch/feed.log")"

export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH CALCULADORA_DIVISAS_URL CALCULADORA_DIVISAS_FEED
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init
windows_fonts
program_files="$WINEPREFIX/drive_c/Program Files/Calculadora"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

installed_entries() {
    wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' \
        | grep -c 'DisplayName.*REG_SZ.*Calculadora$' || true
}

# The installed service only: a build's tests may have left one of their own.
service_count() {
    pgrep -fc 'Program Files.Calculadora.calculadora-divisas\.exe' || true
}

start_menu_entries() {
    find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname 'Calculadora.lnk' | wc -l
}

echo "== install"
wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i ended with $?"
for file in calculadora.exe calculadora-divisas.exe calculadora-http.dll Qt6Core.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll; do
    [[ -f "$program_files/$file" ]] || fail "not installed: $file"
done
(($(installed_entries) == 1)) || fail "not one entry among the installed programs"
wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' \
    | grep -q 'DisplayVersion.*1\.0\.0' || fail "no version among the installed programs"
(($(start_menu_entries) == 1)) || fail "no Start-menu entry"

# The calculator as the Start menu starts it, with the regional setting of
# LANG (Wine's user locale), until its window is mapped.
calculator_pid=
start_calculator() {
    local lang="$1"
    (cd "$program_files" \
        && LANG=$lang LC_ALL=$lang CALCULADORA_DIVISAS_FEED="http://127.0.0.1:$feed_port/eurofxref-daily.xml" \
            exec wine "C:\\Program Files\\Calculadora\\calculadora.exe") \
        >"$scratch/calculadora-$lang.log" 2>&1 &
    calculator_pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Calculadora$' | head -n1) \
        || fail "no calculator window within 60 s"
}

# The form is laid out in pixels; a key's centre, in the window.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.2
}
key_1=(36 180)
key_0=(60 324)
key_euros_to_dollars=(36 384)

# What the display holds, copied as a user copies it (Ctrl+C anywhere in the
# window) and read from the X clipboard, which Wine serves.
display_text() {
    # xclip keeps the emptied clipboard until someone else takes it, in the
    # background: not with the output that $(...) waits on.
    printf '' | xclip -selection clipboard >/dev/null 2>&1
    xdotool windowfocus "$window" key ctrl+c 2>/dev/null || true
    sleep 0.3
    timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true
}

convert_100() {
    local expected="$1" shown=
    click "${key_1[@]}"
    click "${key_0[@]}"
    click "${key_0[@]}"
    click "${key_euros_to_dollars[@]}"
    # The first press waits for the service to start and fetch: within 30 s.
    for _ in $(seq 80); do
        shown=$(display_text)
        [[ -n "$shown" && "$shown" != 100 ]] && break
        sleep 0.5
    done
    [[ "$shown" == "$expected" ]] || fail "100 € » \$ showed \"$shown\", not \"$expected\""
}

close_calculator() {
    wine taskkill /IM calculadora.exe >/dev/null 2>&1 || true
    for _ in $(seq 100); do
        kill -0 "$calculator_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "the calculator did not close"
}

screenshot() {
    if command -v import >/dev/null; then
        import -window root "$artifacts/$1.png"
    else
        xwd -root -silent -out "$artifacts/$1.xwd" 2>/dev/null || true
    fi
}

echo "== first press, Spanish regional setting"
(($(service_count) == 0)) || fail "a rate service runs before any calculator"
start_calculator es_ES.UTF-8
convert_100 "108,32"
screenshot installed-es
(($(service_count) == 1)) || fail "$(service_count) rate services after the first press"
close_calculator

echo "== second calculator, English regional setting"
start_calculator C.UTF-8
convert_100 "108.32"
screenshot installed-en
(($(service_count) == 1)) || fail "a second calculator started another rate service"
close_calculator

echo "== rebuilt installer over the installed copy"
wine msiexec /i "$(winepath -w "$rebuilt_msi")" /qn || fail "msiexec /i over the copy ended with $?"
(($(installed_entries) == 1)) || fail "$(installed_entries) entries among the installed programs"
[[ -f "$program_files/calculadora.exe" ]] || fail "the upgrade removed the calculator"
(($(service_count) == 0)) || fail "the upgrade left the old rate service running"

echo "== uninstall while the rate service runs"
start_calculator C.UTF-8
convert_100 "108.32"
close_calculator
(($(service_count) == 1)) || fail "no rate service to uninstall under"
wine msiexec /x "$(winepath -w "$rebuilt_msi")" /qn || fail "msiexec /x ended with $?"
[[ ! -e "$program_files" ]] || fail "left behind: $(cd "$program_files" && find . -mindepth 1 | tr '\n' ' ')"
(($(installed_entries) == 0)) || fail "still among the installed programs"
(($(start_menu_entries) == 0)) || fail "the Start-menu entry is still there"
(($(service_count) == 0)) || fail "the rate service still runs"
wine reg query 'HKLM\Software\Calculadora' >/dev/null 2>&1 && fail "registry key left: HKLM\\Software\\Calculadora"
echo "installer: all passed"
