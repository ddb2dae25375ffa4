#!/usr/bin/env bash
# Checks the sources as CI does: every C++ file formatted as .clang-format
# says, and no clang-tidy finding (.clang-tidy) on any source file of ours in
# the release build's compile database. That build must exist (for the
# database and the files moc generates); this makes it when it does not.
# Usage: scripts/lint.sh [jobs], jobs defaulting to the number of cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="${1:-$(nproc)}"

# obj-*/ is where dpkg-buildpackage builds.
mapfile -t sources < <(find . \( -path './build*' -o -path './obj-*' -o -path ./debian -o -path ./.git \
    -o -name node_modules \) -prune \
    -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

if [[ ! -f build/release/compile_commands.json ]]; then
    cmake --preset release
fi
cmake --build --preset release

# Our folders only: the build tree's generated files are not ours.
echo "clang-tidy: $(grep -cE "\"file\": \"$root/(app|arithmetic|bench|contract|divisas|platform|rates|resources|tests|window|xml)/" \
    build/release/compile_commands.json) files, $jobs at a time"
status=0
report=$(run-clang-tidy -quiet -p build/release -j "$jobs" \
    "^$root/(app|arithmetic|bench|contract|divisas|platform|rates|resources|tests|window|xml)/.*\.cpp$" 2>&1) \
    || status=$?
report=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$report")

# Each finding once (a header's shows up in every file that includes it), as
# "file check".
pattern="^$root/([^:]+):[0-9]+:[0-9]+: (warning|error): .* \[([a-z0-9.-]+)(,-warnings-as-errors)?\]$"
findings=$(grep -E "$pattern" <<<"$report" | sed -E "s#$pattern#\1 \3#" | sort -u || true)

if [[ -n "$findings" ]]; then
    grep -E -A3 "$pattern" <<<"$report" || true
    echo "clang-tidy: findings to fix:"
    echo "$findings"
    exit 1
fi
if ((status != 0)); then
    echo "$report"
    echo "clang-tidy failed without a finding"
    exit 1
fi
echo "clang-tidy: no finding"
