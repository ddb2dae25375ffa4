#!/usr/bin/env bash
# Installs what is missing, then runs every check CI runs, stopping at the
# first failure: the release build and its whole test suite; the lint
# (formatting and clang-tidy, scripts/lint.sh); the same suite built with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer, but for what
# the sanitizers do not change (the asan test preset says which); each fuzz
# target for a minute; then the Windows build, its tests under Wine and its
# installer, tried under Wine (scripts/windows.sh). Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --tests
source scripts/lib.sh

suite() {
    cmake --preset "$1" -DCALCULADORA_WERROR=ON
    cmake --build --preset "$1"
    ctest --preset "$1"
}

step release suite release
step lint scripts/lint.sh
step asan suite asan
step fuzz suite fuzz
step windows scripts/windows.sh
