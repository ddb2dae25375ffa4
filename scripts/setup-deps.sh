#!/usr/bin/env bash
# Installs, with Debian's packages, what building (and, with "--tests",
# testing; with "--bench", benchmarking) the calculator needs; does nothing
# that is already done. This is the only step that needs root: run as root it
# installs directly, run as an ordinary user it asks sudo, and only when
# something is missing.
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev
    qt6-qpa-plugins qt6-translations-l10n fonts-noto-core
    libmicrohttpd-dev
    tzdata # the rate service reads Frankfurt's time from it
)
test_packages=(
    clang libclang-rt-14-dev clang-format clang-tidy
    xvfb xauth x11-utils
    dbus at-spi2-core python3-gi gir1.2-atspi-2.0
    desktop-file-utils appstream
    git dpkg-dev debhelper lintian devscripts systemd
    locales
    systemd # systemd-socket-activate, for the rate service's socket activation
    iproute2 # "ip", to bring up the loopback interface of a test's own network namespace
)
# The start-up benchmark runs its own X server and watches it through libxcb;
# the click benchmark counts instructions under valgrind; the rate service's
# loads it with wrk (and asks it once with curl).
bench_packages=(xvfb libxcb1-dev valgrind wrk curl)
# The Windows build (scripts/windows.sh): the cross-compiler with POSIX
# threads, Wine to run the tests, wixl to write the installer, and what
# fetching Debian's sources of Qt and libmicrohttpd takes.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    wine wine64 wixl msitools
    dpkg-dev ccache xvfb xauth
    # the installer's test: a window driven and read under Wine, a fake feed,
    # a network namespace of its own, a Spanish locale for Wine's user
    xdotool xclip x11-apps python3 iproute2 locales
    # the fonts a Windows desktop has, as Wine ships them (recommended only)
    fonts-wine fonts-liberation
)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "--bench" ]]; then
    packages+=("${bench_packages[@]}")
fi
if [[ "${1:-}" == "--windows" ]]; then
    packages+=("${windows_packages[@]}")
fi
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

as_root=()
if ((EUID != 0)); then
    as_root=(sudo)
fi

# Debian's source packages, for the Windows build: the archive's entry, once
# more, for sources.
sources_entry=/etc/apt/sources.list.d/calculadora-debian-src.sources
need_sources=
if [[ "${1:-}" == "--windows" ]] && ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; then
    need_sources=yes
fi

if ((${#missing[@]})) || [[ -n $need_sources ]]; then
    if ((EUID != 0)) && ! command -v sudo >/dev/null; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root, for example: su -c '$0 $*'" >&2
        exit 1
    fi
    ((EUID == 0)) || echo "Installing with sudo: ${missing[*]:-the entry for Debian sources}" >&2
    if [[ -n $need_sources ]]; then
        echo "Adding Debian's source packages to apt: $sources_entry" >&2
        printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
            'Suites: bookworm bookworm-updates' 'Components: main' \
            'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
            | "${as_root[@]}" tee "$sources_entry" >/dev/null
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    if ((${#missing[@]})); then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
fi

# A locale whose decimal separator is neither "," nor "." (Arabic, Egypt),
# for the test that works the program in it.
if [[ "${1:-}" == "--windows" ]] && ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
    ((EUID == 0)) || echo "Generating the locale es_ES.UTF-8 with sudo" >&2
    "${as_root[@]}" localedef -i es_ES -f UTF-8 es_ES.UTF-8
fi
if [[ "${1:-}" == "--tests" ]] && ! locale -a 2>/dev/null | grep -qi '^ar_EG\.utf-\?8$'; then
    ((EUID == 0)) || echo "Generating the locale ar_EG.UTF-8 with sudo" >&2
    "${as_root[@]}" localedef -i ar_EG -f UTF-8 ar_EG.UTF-8
fi
