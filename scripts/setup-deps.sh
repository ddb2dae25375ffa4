#!/usr/bin/env bash
# Installs, with Debian's packages, what building (and, with "--tests",
# testing) the calculator needs. Run as root; does nothing that is already done.
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6opengl6-dev qt6-tools-dev
    qt6-qpa-plugins qt6-translations-l10n fonts-noto-core
)
test_packages=(
    clang libclang-rt-14-dev clang-format clang-tidy
    xvfb xauth
    desktop-file-utils appstream
    dpkg-dev
)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "--tests" ]]; then
    packages+=("${test_packages[@]}")
    # The SOAP interoperability test runs a server stack on Node.js. A machine
    # that already has node and npm keeps its own.
    command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm ca-certificates)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
