#!/usr/bin/env bash
# Installs what is missing, then builds the calculator with its tests twice and
# runs them: the release build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang). Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --tests

for preset in release asan; do
    echo "== $preset"
    cmake --preset "$preset" -DCALCULADORA_WERROR=ON
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
