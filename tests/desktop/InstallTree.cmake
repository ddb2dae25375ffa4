# cmake -D BUILD_DIR=<build> -D ROOT=<scratch dir> -D APP_ID=<id>
#       -D ICON_SIZES=16,24,... -D HTTP_MODULE=<path under the prefix>
#       -D BINDIR=<the configured prefix's bin folder>
#       -D SYSCONFDIR=<etc folder, as configured> -D SETTINGS=<settings file's full path>
#       -P InstallTree.cmake
#
# Installs the build under ROOT/usr, checks that every file lands where a
# desktop looks for it, and lets appstreamcli check the tree as a whole.
file(REMOVE_RECURSE "${ROOT}")
set(prefix "${ROOT}/usr")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(problems)
macro(expect_file path)
    if(NOT EXISTS "${prefix}/${path}")
        list(APPEND problems "missing ${path}")
    endif()
endmacro()

set(desktop_file share/applications/${APP_ID}.desktop)
expect_file(${desktop_file})
expect_file(share/metainfo/${APP_ID}.metainfo.xml)

# The entry must name what was installed: the program it runs and the icon it
# shows, in every size.
file(STRINGS "${prefix}/${desktop_file}" exec_line REGEX "^Exec=")
file(STRINGS "${prefix}/${desktop_file}" icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec_line}")
string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
if(program STREQUAL "" OR icon STREQUAL "")
    list(APPEND problems "${desktop_file} lacks Exec or Icon")
endif()
expect_file(bin/${program})
# The currency keys' HTTP module, which the program looks for at this place
# relative to itself.
expect_file(${HTTP_MODULE})

expect_file(share/icons/hicolor/scalable/apps/${icon}.svg)
string(REPLACE "," ";" icon_sizes "${ICON_SIZES}")
foreach(size IN LISTS icon_sizes)
    set(png share/icons/hicolor/${size}x${size}/apps/${icon}.png)
    expect_file(${png})
    if(EXISTS "${prefix}/${png}")
        # A PNG starts with its 8-byte signature and then the IHDR chunk, whose
        # data begins with the width and height as 32-bit big-endian numbers.
        file(READ "${prefix}/${png}" signature LIMIT 8 HEX)
        file(READ "${prefix}/${png}" width_hex OFFSET 16 LIMIT 4 HEX)
        file(READ "${prefix}/${png}" height_hex OFFSET 20 LIMIT 4 HEX)
        math(EXPR width "0x${width_hex}")
        math(EXPR height "0x${height_hex}")
        if(NOT signature STREQUAL "89504e470d0a1a0a")
            list(APPEND problems "${png} is not a PNG")
        elseif(NOT width EQUAL size OR NOT height EQUAL size)
            list(APPEND problems "${png} is ${width}x${height}")
        endif()
    endif()
endforeach()

# The rate service with its system units, which start the installed program.
set(units lib/systemd/system)
foreach(file bin/calculadora-divisas ${units}/calculadora-divisas.socket
        ${units}/calculadora-divisas.service)
    expect_file(${file})
endforeach()
if(EXISTS "${prefix}/${units}/calculadora-divisas.service")
    file(STRINGS "${prefix}/${units}/calculadora-divisas.service" exec_start REGEX "^ExecStart=")
    if(NOT exec_start STREQUAL "ExecStart=${BINDIR}/calculadora-divisas")
        list(APPEND problems "the service starts '${exec_start}', not ${BINDIR}/calculadora-divisas")
    endif()
    # The settings file the unit reads is the one installed with it; under
    # this --prefix only when the configured folder is relative.
    file(STRINGS "${prefix}/${units}/calculadora-divisas.service" environment_file
        REGEX "^EnvironmentFile=")
    if(NOT environment_file STREQUAL "EnvironmentFile=-${SETTINGS}")
        list(APPEND problems "the service reads '${environment_file}', not -${SETTINGS}")
    endif()
endif()
if(NOT IS_ABSOLUTE "${SYSCONFDIR}")
    expect_file(${SYSCONFDIR}/default/calculadora-divisas)
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The installed tree is not right:\n  ${text}")
endif()

find_program(appstreamcli appstreamcli)
if(NOT appstreamcli)
    message(FATAL_ERROR "appstreamcli is not installed (Debian package appstream)")
endif()
execute_process(COMMAND ${appstreamcli} validate-tree --no-net --pedantic --strict "${ROOT}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree failed (${result})")
endif()
