#!/usr/bin/env bash
# Installs what is missing, builds the calculator with its tests and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh --tests
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/tests
ctest --test-dir build/tests --output-on-failure --timeout 600
