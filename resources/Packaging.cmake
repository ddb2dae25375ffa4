# The Debian package: `cpack -G DEB` in the build folder after a build.
# Included at the end of the top-level list, once every install rule exists.

set(CPACK_PACKAGE_NAME calculadora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Equipo de Calculadora")
set(CPACK_PACKAGE_CONTACT "Equipo de Calculadora <calculadora@example.org>")
set(CPACK_PACKAGE_LICENSE GPL-3.0-or-later)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Package descriptions are read in English; the program itself speaks Spanish.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pocket calculator with euro currency conversion")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop calculator: the four operations chained from left to right,\n\
percent, change of sign, square root, reciprocal and a one-value memory.\n\
Eight keys convert the amount on the display between euros and US dollars,\n\
pounds sterling, yen (rates asked of an online service at each press) and\n\
Spanish pesetas (fixed rate).\n\
.\n\
The package also holds calculadora-divisas, a small local service that\n\
answers the calculator's rate requests with the European Central Bank's\n\
daily euro reference rates; a systemd user socket starts it on demand.\n\
.\n\
All of the programs' texts are in Spanish.")
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Qt loads its platform plugins at run time, so no library dependency names
# them; without them the window cannot open. The symbol keys (backspace arrow,
# square root) are drawn with fonts from fonts-noto-core.
set(calc_deb_runtime_depends qt6-qpa-plugins fonts-noto-core)
# Without these the program still runs: on Wayland sessions through
# XWayland, and with Qt's own few texts (a dialog button, network errors) in
# English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")

# dpkg-shlibdeps (from dpkg-dev) derives the library packages with their
# minimum versions from the executable itself; without it they are listed by
# hand, with no versions.
find_program(CALC_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CALC_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    message(STATUS "dpkg-shlibdeps not found: the .deb lists its Qt libraries by hand")
    list(APPEND calc_deb_runtime_depends
        libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6)
endif()

# The rate service, calculadora-divisas: libmicrohttpd serves it (found by
# dpkg-shlibdeps when present), and the ECB's certificate is checked against
# the system's authorities.
if(NOT CALC_DPKG_SHLIBDEPS)
    list(APPEND calc_deb_runtime_depends libmicrohttpd12)
endif()
list(APPEND calc_deb_runtime_depends ca-certificates)

list(JOIN calc_deb_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
