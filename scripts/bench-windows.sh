#!/usr/bin/env bash
# Time to window of the Windows calculator under Wine beside the bare Qt
# window of the Debian benchmark, built the same way (mingw-w64, the same Qt,
# the same flags), started in turn on a private X server by the same driver:
# time to the first mapped window, the CPU time until then and resident
# memory 1 s later; the ratios are to the bare window's start in the same run.
# Wine's server keeps running through the run, as it does on a desktop where
# any Windows program runs; each program is started once untimed first.
# Needs the build of scripts/windows.sh. RUNS=N sets the number of starts of
# each program (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."

windows=build/windows
if [[ ! -f $windows/wine-env.sh || ! -f $windows/calculadora.exe ]]; then
    echo "No Windows build: run scripts/windows.sh first" >&2
    exit 1
fi
scripts/setup-deps.sh --bench
source scripts/lib.sh
cmake --preset release >/dev/null
cmake --build --preset release --target bench_startup

# shellcheck source=/dev/null
source "$windows/wine-env.sh"
scratch=$(mktemp -d)
wine_session "$scratch"

# The driver starts a program without arguments; Wine is the program here.
under_wine() {
    local script="$scratch/$1"
    printf '#!/bin/sh\nexec wine %q\n' "$(realpath "$2")" >"$script"
    chmod +x "$script"
    echo "$script"
}

echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "wine: $(wine --version)"
echo
echo "== Start-up under Wine (${RUNS:-21} starts each)"
build/release/bench/bench_startup --runs "${RUNS:-21}" \
    bare="$(under_wine bare "$windows/bench_bare_window.exe")" \
    calculadora="$(under_wine calculadora "$windows/calculadora.exe")"
