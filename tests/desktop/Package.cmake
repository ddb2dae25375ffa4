# cmake -D SOURCE_DIR=<tree> -D SCRATCH=<scratch dir> -D HTTP_MODULE=<path under /usr>
#       -P Package.cmake
#
# Builds the Debian packages as a Debian maintainer does, with
# dpkg-buildpackage, from a copy of the tree: the files git tracks or would
# track, as they are on disk, so that a build folder inside the tree is never
# packaged. Then checks them as Debian would: lintian without errors,
# warnings or missing hardening; hardening-check on the three programs;
# systemd's own verdict on the units; the split between the calculator's
# package and the rate service's (whose dependencies hold no GUI library);
# and, in a scratch root with the maintainer scripts run, an upgrade from the
# single package of 1.0.0.0 that must put every file in place in the right
# package and enable the socket, and a purge that must leave nothing behind.
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

macro(run)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
endmacro()

foreach(tool git tar dpkg-buildpackage dpkg-deb lintian hardening-check systemd-analyze dpkg
        dpkg-query objdump gzip)
    find_program(${tool}_path ${tool})
    if(NOT ${tool}_path)
        message(FATAL_ERROR "${tool} is not installed")
    endif()
endforeach()

set(problems)

# The copy: tracked files that were deleted on disk are skipped.
set(tree "${SCRATCH}/calculadora")
file(MAKE_DIRECTORY "${tree}")
execute_process(
    COMMAND ${git_path} -C "${SOURCE_DIR}" ls-files -z --cached --others --exclude-standard
    COMMAND ${tar_path} -C "${SOURCE_DIR}" --null --files-from=- --ignore-failed-read -cf -
    COMMAND ${tar_path} -C "${tree}" -xf -
    RESULTS_VARIABLE results
    ERROR_VARIABLE output)
if(NOT results MATCHES "^0;0;0$")
    message(FATAL_ERROR "copying the tree failed (${results}):\n${output}")
endif()

# The test suite is not the package's to run here; the build is parallel on
# every core. The copy is always at the same place, so a compiler cache
# makes the build of unchanged sources cheap: ccache, when installed, unless
# the caller chose a launcher. debhelper gives the build a HOME of its own,
# so the cache folder is named outright (the caller's, or ccache's default).
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
set(build_env "DEB_BUILD_OPTIONS=nocheck parallel=${cores}")
find_program(ccache_path ccache)
if(ccache_path AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
    list(APPEND build_env "CMAKE_CXX_COMPILER_LAUNCHER=${ccache_path}")
endif()
if(ccache_path AND NOT DEFINED ENV{CCACHE_DIR})
    execute_process(COMMAND ${ccache_path} --get-config cache_dir
        OUTPUT_VARIABLE cache_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(cache_dir)
        list(APPEND build_env "CCACHE_DIR=${cache_dir}")
    endif()
endif()
string(TIMESTAMP build_start "%s" UTC)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${build_env} ${dpkg-buildpackage_path} -b -us -uc
    WORKING_DIRECTORY "${tree}"
    RESULT_VARIABLE result
    OUTPUT_FILE "${SCRATCH}/build.log"
    ERROR_FILE "${SCRATCH}/build.log")
string(TIMESTAMP build_end "%s" UTC)
math(EXPR build_seconds "${build_end} - ${build_start}")
message("dpkg-buildpackage took ${build_seconds} s (${build_env})")
if(NOT result EQUAL 0)
    file(STRINGS "${SCRATCH}/build.log" log_lines)
    list(LENGTH log_lines count)
    math(EXPR first "${count} > 60 ? ${count} - 60 : 0")
    list(SUBLIST log_lines ${first} -1 tail)
    list(JOIN tail "\n" tail)
    message(FATAL_ERROR "dpkg-buildpackage failed; the end of ${SCRATCH}/build.log:\n${tail}")
endif()
file(GLOB changes "${SCRATCH}/calculadora_*.changes")
file(STRINGS "${tree}/debian/changelog" newest LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]*)\\)" ignored "${newest}")
set(version "${CMAKE_MATCH_1}")
set(debs)
foreach(package calculadora calculadora-divisas)
    file(GLOB deb "${SCRATCH}/${package}_*.deb")
    list(LENGTH deb count)
    if(NOT count EQUAL 1 OR NOT changes)
        message(FATAL_ERROR "dpkg-buildpackage made ${count} ${package} packages: ${deb}")
    endif()
    set(${package}_deb "${deb}")
    list(APPEND debs "${deb}")
    run(${dpkg-deb_path} --field "${deb}" Version)
    string(STRIP "${output}" deb_version)
    if(NOT deb_version STREQUAL version)
        list(APPEND problems "${package} is version '${deb_version}', not ${version}")
    endif()
endforeach()

# The service's package holds no GUI library, and takes over the files that
# were the calculator's up to 1.0.0.0 as Debian policy says (Breaks and
# Replaces); the calculator needs the service for its keys.
run(${dpkg-deb_path} --field "${calculadora-divisas_deb}" Depends Breaks Replaces)
set(divisas_fields "${output}")
message("calculadora-divisas:\n${divisas_fields}")
if(divisas_fields MATCHES "libqt6(gui|widgets|opengl)|libx11|libxcb|libegl|libgl1")
    list(APPEND problems "calculadora-divisas depends on a GUI library")
endif()
foreach(field Breaks Replaces)
    if(NOT divisas_fields MATCHES "\n${field}: calculadora \\(<< 1\\.0\\.0\\.0\\+")
        list(APPEND problems "calculadora-divisas lacks ${field}: calculadora (<< 1.0.0.0+...)")
    endif()
endforeach()
run(${dpkg-deb_path} --field "${calculadora_deb}" Depends)
if(NOT output MATCHES "(^|, )calculadora-divisas($|,| )")
    list(APPEND problems "calculadora does not depend on calculadora-divisas: ${output}")
endif()

# The settings file is the administrator's: a conffile, which the service's
# unit reads.
run(${dpkg-deb_path} --info "${calculadora-divisas_deb}" conffiles)
if(NOT output MATCHES "(^|\n)/etc/default/calculadora-divisas\n")
    list(APPEND problems "/etc/default/calculadora-divisas is not a conffile: ${output}")
endif()

# Informational and pedantic remarks are shown, not counted, except those
# that name a missing hardening feature.
run(${lintian_path} --fail-on error,warning --display-info --pedantic ${changes})
message("lintian:\n${output}")
if(NOT result EQUAL 0)
    list(APPEND problems "lintian found errors or warnings (${result})")
endif()
if(output MATCHES "hardening-no-")
    list(APPEND problems "lintian found a missing hardening feature")
endif()

# dpkg with a root of its own needs only an empty database there; the
# libraries the package depends on belong to the real system, not to it. The
# maintainer scripts run outside the root with DPKG_ROOT naming it, as
# deb-systemd-helper supports; systemctl and deb-systemd-invoke are
# replaced by no-ops so that nothing reaches this machine's own systemd.
set(root "${SCRATCH}/root")
foreach(dir info updates triggers)
    file(MAKE_DIRECTORY "${root}/var/lib/dpkg/${dir}")
endforeach()
file(TOUCH "${root}/var/lib/dpkg/status")
set(stubs "${SCRATCH}/stubs")
foreach(stub systemctl deb-systemd-invoke)
    file(WRITE "${stubs}/${stub}" "#!/bin/sh\nexit 0\n")
    file(CHMOD "${stubs}/${stub}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
set(dpkg ${CMAKE_COMMAND} -E env "PATH=${stubs}:$ENV{PATH}"
    ${dpkg_path} --root=${root} --force-not-root --force-depends --force-script-chrootless
    --no-triggers --log=/dev/null)

# Up to 1.0.0.0 one package, calculadora, held the service: a stand-in for it
# with the same paths is installed first, and the new packages over it, the
# service's first, as apt orders them when one breaks the other.
set(old "${SCRATCH}/calculadora-1.0.0.0")
set(moved usr/bin/calculadora-divisas usr/share/man/man1/calculadora-divisas.1.gz
    lib/systemd/system/calculadora-divisas.socket lib/systemd/system/calculadora-divisas.service)
foreach(path usr/bin/calculadora ${moved})
    file(WRITE "${old}/${path}" "1.0.0.0\n")
endforeach()
run(${dpkg_path} --print-architecture)
string(STRIP "${output}" architecture)
file(WRITE "${old}/DEBIAN/control" "Package: calculadora
Version: 1.0.0.0
Architecture: ${architecture}
Maintainer: Equipo de Calculadora <calculadora@example.org>
Description: pocket calculator with euro currency conversion, as in 1.0.0.0
")
run(${dpkg-deb_path} --root-owner-group --build "${old}" "${old}.deb")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build failed:\n${output}")
endif()
run(${dpkg} --install "${old}.deb")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg --install of the 1.0.0.0 stand-in failed:\n${output}")
endif()
run(${dpkg} --auto-deconfigure --install "${calculadora-divisas_deb}" "${calculadora_deb}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg --install over 1.0.0.0 failed:\n${output}")
endif()
foreach(package calculadora calculadora-divisas)
    run(${dpkg-query_path} --root=${root} --status ${package})
    if(NOT output MATCHES "\nStatus: install ok installed\n.*\nVersion: ([^\n]*)"
            OR NOT CMAKE_MATCH_1 STREQUAL version)
        list(APPEND problems "${package} is not installed at ${version}:\n${output}")
    endif()
    run(${dpkg-query_path} --root=${root} --listfiles ${package})
    string(REPLACE "\n" ";" ${package}_files "${output}")
    foreach(path IN LISTS ${package}_files)
        if(path MATCHES "^/" AND NOT EXISTS "${root}${path}")
            list(APPEND problems "listed but not installed: ${path}")
        endif()
    endforeach()
endforeach()
foreach(path IN LISTS moved)
    if(NOT "/${path}" IN_LIST calculadora-divisas_files OR "/${path}" IN_LIST calculadora_files)
        list(APPEND problems "/${path} is not calculadora-divisas's alone")
    endif()
endforeach()
foreach(path usr/bin/calculadora usr/${HTTP_MODULE} usr/share/man/man1/calculadora.1.gz)
    if(NOT "/${path}" IN_LIST calculadora_files)
        list(APPEND problems "/${path} is not calculadora's")
    endif()
endforeach()

# Where each part must land: the programs, the HTTP module where the
# calculator looks for it, the manual pages, and the system units (never user
# units), with the socket enabled as the package's postinst does it.
set(units lib/systemd/system)
foreach(path usr/bin/calculadora usr/bin/calculadora-divisas usr/${HTTP_MODULE}
        usr/share/man/man1/calculadora.1.gz usr/share/man/man1/calculadora-divisas.1.gz
        ${units}/calculadora-divisas.socket ${units}/calculadora-divisas.service
        etc/default/calculadora-divisas
        usr/share/doc/calculadora/copyright usr/share/doc/calculadora-divisas/copyright)
    if(NOT EXISTS "${root}/${path}")
        list(APPEND problems "missing ${path}")
    endif()
endforeach()
file(STRINGS "${root}/${units}/calculadora-divisas.service" environment_files
    REGEX "^EnvironmentFile=")
if(NOT environment_files STREQUAL "EnvironmentFile=-/etc/default/calculadora-divisas")
    list(APPEND problems "the service reads '${environment_files}', not the settings file")
endif()

# The manual pages' header lines are filled in at build time with the
# program's version (the package's without its +N) and a date.
string(REGEX REPLACE "\\+[0-9]+$" "" program_version "${version}")
foreach(page calculadora calculadora-divisas)
    set(gz "${root}/usr/share/man/man1/${page}.1.gz")
    if(EXISTS "${gz}")
        execute_process(COMMAND ${gzip_path} -dc "${gz}" OUTPUT_VARIABLE text)
        string(REGEX MATCH "^[^\n]*" header "${text}")
        if(NOT header MATCHES "^\\.TH [^ ]+ 1 \"[0-9]+ de [a-z]+ de [0-9][0-9][0-9][0-9]\" \"Calculadora ${program_version}\" ")
            list(APPEND problems "the header of ${page}(1) is '${header}'")
        endif()
    endif()
endforeach()

# Built, the service must not link Qt's GUI modules even indirectly through
# a library it shares with the calculator.
run(${objdump_path} -p "${root}/usr/bin/calculadora-divisas")
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${output}")
if(NOT needed MATCHES "libQt6Network" OR needed MATCHES "libQt6(Gui|Widgets|OpenGL)")
    list(APPEND problems "calculadora-divisas links ${needed}")
endif()
file(GLOB_RECURSE user_units RELATIVE "${root}" "${root}/*/systemd/user/*")
if(user_units)
    list(APPEND problems "user units installed: ${user_units}")
endif()
set(wanted etc/systemd/system/sockets.target.wants/calculadora-divisas.socket)
if(NOT IS_SYMLINK "${root}/${wanted}")
    list(APPEND problems "the socket is not enabled (no ${wanted})")
endif()

# Debian 12's C start-up files carry no CET marking, so no program linked
# there has control-flow protection: that check is left out. hardening-check
# also fails a file whose only fortifiable calls are memcpy, memmove and
# memset, which fortify checks only where the compiler knows the buffer's
# size; lintian leaves these three out of its own check as false alarms, and
# so does this test.
foreach(elf usr/bin/calculadora usr/bin/calculadora-divisas usr/${HTTP_MODULE})
    run(${hardening-check_path} --nocfprotection --verbose "${root}/${elf}")
    message("hardening-check:\n${output}")
    if(NOT result EQUAL 0)
        string(REGEX MATCHALL "\n [^\n]+: no[^\n]*" failed "${output}")
        list(FILTER failed EXCLUDE REGEX "\\(ignored\\)$")
        string(REGEX MATCHALL "unprotected: [^\n]+" unprotected "${output}")
        list(FILTER unprotected EXCLUDE REGEX "^unprotected: (memcpy|memmove|memset)$")
        if(NOT failed STREQUAL "\n Fortify Source functions: no, only unprotected functions found!"
                OR unprotected)
            list(APPEND problems "hardening-check fails ${elf}")
        endif()
    endif()
endforeach()

# Checked inside the root, where the program that ExecStart names is. The
# root has no systemd of its own, so the targets the units are ordered
# against are missing there: that complaint alone is expected.
run(${systemd-analyze_path} verify --man=no --recursive-errors=no --root=${root}
    ${units}/calculadora-divisas.socket ${units}/calculadora-divisas.service)
string(REGEX REPLACE "[^\n]*Unit sysinit.target not found.\n?" "" complaints "${output}")
if(NOT result EQUAL 0 OR NOT complaints STREQUAL "")
    list(APPEND problems "systemd-analyze verify (${result}):\n${output}")
endif()

run(${systemd-analyze_path} security --offline=yes ${root}/${units}/calculadora-divisas.service)
message("systemd-analyze security:\n${output}")
if(output MATCHES "Overall exposure level for calculadora-divisas.service: ([0-9]+)\\.([0-9])")
    math(EXPR tenths "${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_2}")
    if(tenths GREATER 20)
        list(APPEND problems "the service's exposure is ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}, over 2.0")
    endif()
else()
    list(APPEND problems "systemd-analyze security gave no exposure level (${result})")
endif()

# The purge must also take the rates that systemd kept for the service, in
# the cache folder its unit names.
file(STRINGS "${root}/${units}/calculadora-divisas.service" cache_line REGEX "^CacheDirectory=")
string(REGEX REPLACE "^CacheDirectory=" "" cache "${cache_line}")
if(cache STREQUAL "")
    list(APPEND problems "the service has no CacheDirectory")
else()
    file(WRITE "${root}/var/cache/private/${cache}/rates" "cached rates\n")
    file(CREATE_LINK private/${cache} "${root}/var/cache/${cache}" SYMBOLIC)
endif()

run(${dpkg} --purge calculadora calculadora-divisas)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg --purge failed:\n${output}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(FILTER left EXCLUDE REGEX "^var/lib/dpkg/")
if(left)
    list(APPEND problems "the purge left files behind: ${left}")
endif()
foreach(package calculadora calculadora-divisas)
    run(${dpkg-query_path} --root=${root} --status ${package})
    if(result EQUAL 0)
        list(APPEND problems "dpkg still knows ${package} after the purge")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The Debian package is not right:\n  ${text}")
endif()
