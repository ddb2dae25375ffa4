#!/usr/bin/env bash
# Installs what is missing, builds the calculator and its benchmarks, and
# prints what starting the calculator and pressing a key cost beside a bare Qt
# Widgets window with the same 38 controls:
#   - start-up: the bare window (hardened as the calculator is), the same
#     without the hardening, the same linked with Qt Network (what the
#     calculator would cost if it did not load that library only with its
#     first currency key) and the calculator, started in
#     turn on a private X server (Xvfb): time to the first mapped window, CPU
#     time until then, resident memory 1 s later, instructions until the map
#     (valgrind), and which libraries the running calculator has mapped;
#   - a key press: instruction counts under valgrind.
# RUNS=N sets the number of starts of each program (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --bench
source scripts/lib.sh
cmake --preset release >/dev/null
cmake --build --preset release --target calculadora bench_bare_window \
    bench_bare_window_unhardened bench_bare_window_network bench_startup bench_click

build=build/release
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

start_display "$scratch"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== Start-up (${RUNS:-21} starts each)"
"$build/bench/bench_startup" --runs "${RUNS:-21}" --smaps "$scratch/smaps" --instructions \
    bare="$build/bench/bench_bare_window" \
    bare-unhardened="$build/bench/bench_bare_window_unhardened" \
    bare+net="$build/bench/bench_bare_window_network" \
    calculadora="$build/app/calculadora"

echo
echo "Qt libraries and plugins the running calculator has mapped:"
awk 'NF >= 6 && $6 ~ /libQt6|qt6\/plugins/ { print "  " $6 }' "$scratch/smaps" | sort -u
unwanted=$(awk 'NF >= 6 { print $6 }' "$scratch/smaps" | sort -u \
    | grep -Ei 'Qt6(Quick|Qml|OpenGL|Svg|UiTools|Designer)|plugins/(designer|imageformats|iconengines)' \
    || true)
if [[ -n "$unwanted" ]]; then
    echo "mapped although the window does not need them:"
    echo "$unwanted" | sed 's/^/  /'
else
    echo "(no Qt Quick, QML, OpenGL, SVG, Designer or image-format plugin)"
fi

echo
echo "== A key press (instruction counts, valgrind)"
"$build/bench/bench_click" -callgrind -silent | sed -n '/^keys/,$p'

echo
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
