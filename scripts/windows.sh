#!/usr/bin/env bash
# Makes the Windows installer on Debian 12: installs the cross-compiler, Wine
# and the MSI writer from Debian; builds Qt and libmicrohttpd for Windows from
# Debian's own sources, once, into a cache outside the work tree; cross-builds
# the calculator, its rate service and their tests; runs the tests under Wine;
# writes build/windows/Calculadora-<version>.msi.
#
# The cache is $CALCULADORA_WINDOWS_CACHE, or ~/.cache/calculadora-windows;
# each library's folder there is named by its version and a hash of how it is
# built, so a change of either builds it anew and later runs reuse it.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

scripts/setup-deps.sh --windows
source scripts/lib.sh

cache=${CALCULADORA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/calculadora-windows}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
mkdir -p "$cache"


# ccache keeps a rebuilt library cheap when only its cache key changed.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The unpacked source of a Debian source package, with Debian's patches.
debian_source() {
    local package="$1" version
    version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1)
    local dir="$cache/src/$package-$version"
    if [[ ! -f "$dir/.unpacked" ]]; then
        rm -rf "$dir" "$dir.tmp"
        mkdir -p "$dir.tmp"
        (cd "$dir.tmp" && apt-get source --only-source -qq "$package=$version" >&2)
        mv "$dir.tmp"/"$package"-*/ "$dir"
        rm -rf "$dir.tmp"
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

key_of() {
    printf '%s\n' "$@" | cat - "$toolchain" | sha256sum | cut -c1-12
}

# libmicrohttpd, static, without TLS (the service speaks plain HTTP on the
# loopback) and without the parts nobody links.
mhd_options=(--host=x86_64-w64-mingw32 --enable-static --disable-shared
    --disable-https --disable-doc --disable-examples --disable-curl
    --without-gnutls)
build_mhd() {
    local src version prefix
    src=$(debian_source libmicrohttpd)
    version=$(basename "$src")
    prefix="$cache/$version-$(key_of "${mhd_options[@]}")"
    if [[ ! -f "$prefix/.built" ]]; then
        local build="$cache/build/$(basename "$prefix")"
        rm -rf "$build" "$prefix"
        mkdir -p "$build"
        (cd "$build" \
            && CC="ccache x86_64-w64-mingw32-gcc-posix" "$src/configure" -q \
                --prefix="$prefix" "${mhd_options[@]}" \
            && make -s -j"$jobs" -C src/microhttpd install \
            && make -s -C src/include install \
            && make -s -C . install-pkgconfigDATA)
        rm -rf "$build"
        touch "$prefix/.built"
    fi
    mhd_prefix=$prefix
}

# Qt: Core, Gui, Widgets, Network and Test, with its own copies of the
# libraries it bundles, TLS through Windows' Schannel, the platform plugins
# "windows", "offscreen" (for the tests) and "minimal", the "windowsvista"
# style. Its build tools come from Debian's Qt of the same version.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_androiddeployqt=OFF
    # Debian's source drops the tablet header these include; the platform
    # plugin's newer font database is built only with Direct2D.
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_freetype=ON -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
    -DFEATURE_icu=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
)
build_qt() {
    local src version prefix
    src=$(debian_source qt6-base)
    version=$(basename "$src")
    prefix="$cache/$version-$(key_of "${qt_options[@]}")"
    if [[ ! -f "$prefix/.built" ]]; then
        local build="$cache/build/$(basename "$prefix")"
        rm -rf "$build" "$prefix"
        cmake -G Ninja -S "$src" -B "$build" \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}" "${qt_options[@]}"
        cmake --build "$build" --parallel "$jobs"
        cmake --install "$build"
        rm -rf "$build"
        touch "$prefix/.built"
    fi
    qt_prefix=$prefix
}

step libmicrohttpd build_mhd
step qt build_qt
# Qt's Spanish texts are Debian's translations of the same Qt.
mkdir -p "$qt_prefix/translations"
cp /usr/share/qt6/translations/qtbase_es.qm "$qt_prefix/translations/"

# The calculator, its service and their tests, built with the preset.
export CALCULADORA_WINDOWS_PREFIXES="$qt_prefix;$mhd_prefix"
export CALCULADORA_WINDOWS_PKG_CONFIG="$mhd_prefix/lib/pkgconfig"
build=build/windows
# Wine finds the DLLs of Qt and of the compiler's run-time library on its
# path; the build's own helper programs, the tests and the programs run in a
# Wine prefix of the build's own.
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
mkdir -p "$build"
# Neither Mono nor Gecko is needed, and no menu entries of the host's may be
# written for what is installed in the prefix.
export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_session "$(mktemp -d)"
export WINEPATH="$(winepath -w "$qt_prefix/bin" 2>/dev/null);$(winepath -w "$gcc_runtime" 2>/dev/null);$(winepath -w "$pthread_runtime" 2>/dev/null)"
windows_fonts
# What running the build's programs by hand, or scripts/bench-windows.sh, needs.
printf 'export %s=%q\n' WINEPREFIX "$WINEPREFIX" WINEDEBUG "$WINEDEBUG" \
    WINEDLLOVERRIDES "$WINEDLLOVERRIDES" WINEPATH "$WINEPATH" \
    >"$build/wine-env.sh"
# Paths relative to the source, so that another clone (CI's) hits the same
# compiler cache.
export CCACHE_BASEDIR=$source_dir
step configure cmake --preset windows -DCALCULADORA_WERROR=ON "${launcher[@]}"
step build cmake --build --preset windows

# The installer is still made when tests fail, and the script still fails.
tests_failed=0
step tests ctest --preset windows || tests_failed=1

# The installer: what the install step puts in a folder of its own, with the
# Qt and run-time DLLs that the programs load, written by wixl.
stage=$build/stage
rm -rf "$stage"
step stage cmake --install "$build" --prefix "$stage"
cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$stage/bin/"
cp "$gcc_runtime"/{libstdc++-6,libgcc_s_seh-1}.dll "$pthread_runtime/libwinpthread-1.dll" "$stage/bin/"
for plugin in platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend; do
    mkdir -p "$stage/bin/$(dirname $plugin)"
    cp "$qt_prefix/plugins/$plugin.dll" "$stage/bin/$plugin.dll"
done
# What the installer ships needs no symbols: less than half the size.
find "$stage/bin" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip {} +

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
cp resources/windows/calculadora.ico "$stage/"
# write_msi FILE: the installer of the stage, with a product code of its own.
write_msi() {
    (cd "$build" && wixl -a x64 -D Version="$version" -D Stage=stage -D Icon=stage/calculadora.ico \
        -o "$1" "$source_dir/resources/windows/calculadora.wxs")
    # wixl drops IncludeMaximum: without it an installer of the same version
    # would install beside the copy instead of replacing it. The flag is set
    # in the table itself (768: both ends of the range included).
    local table="$build/Upgrade.idt"
    msiinfo export "$build/$1" Upgrade \
        | awk -F'\t' 'BEGIN { OFS = "\t" } $7 ~ /^OLDERCOPYFOUND\r?$/ { $5 = 768 } { print }' >"$table"
    msibuild "$build/$1" -i "$table"
    rm "$table"
}
msi=Calculadora-$version.msi
write_msi "$msi"
echo "Installer: $build/$msi ($(du -h "$build/$msi" | cut -f1))"

# The installer on a fresh Wine prefix: installed, used, installed over by a
# rebuilt one, removed.
mkdir -p "$build/test"
write_msi test/Calculadora-$version-rebuilt.msi
installer_test=0
step installer tests/support/own-network.sh tests/windows/installer.sh "$build/$msi" \
    "$build/test/Calculadora-$version-rebuilt.msi" tests/divisas/feeds/eurofxref-daily.xml \
    "$build/artifacts" || installer_test=$?
case $installer_test in
0) ;;
77) echo "The installer's test was skipped (no network namespace of its own to be had)" ;;
*) exit "$installer_test" ;;
esac
if ((tests_failed)); then
    echo "Tests under Wine failed (above): the installer was made all the same" >&2
    exit 1
fi
