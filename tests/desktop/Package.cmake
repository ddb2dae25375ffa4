# cmake -D BUILD_DIR=<build> -D SCRATCH=<scratch dir> -P Package.cmake
#
# Makes the Debian package from the build, as the README says, and checks it
# as Debian would: lintian with no error and no warning (its informational
# and pedantic remarks are shown, not counted), then an installation into a
# scratch root and a purge that must leave nothing behind.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

macro(run)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
endmacro()

foreach(tool cpack lintian dpkg dpkg-query)
    find_program(${tool}_path ${tool})
    if(NOT ${tool}_path)
        message(FATAL_ERROR "${tool} is not installed")
    endif()
endforeach()

run(${cpack_path} --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${SCRATCH}/package")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB debs "${SCRATCH}/package/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages, not one: ${debs}")
endif()

run(${lintian_path} --fail-on error,warning --display-info --pedantic ${debs})
message("lintian:\n${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian found errors or warnings (${result})")
endif()

# dpkg with a root of its own needs only an empty database there; the
# libraries the package depends on belong to the real system, not to it.
set(root "${SCRATCH}/root")
foreach(dir info updates triggers)
    file(MAKE_DIRECTORY "${root}/var/lib/dpkg/${dir}")
endforeach()
file(TOUCH "${root}/var/lib/dpkg/status")
set(dpkg ${dpkg_path} --root=${root} --force-not-root --force-depends --no-triggers
    --log=/dev/null)

run(${dpkg} --install ${debs})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg --install failed:\n${output}")
endif()
run(${dpkg-query_path} --root=${root} --listfiles calculadora)
string(REPLACE "\n" ";" installed "${output}")
set(missing)
foreach(path IN LISTS installed)
    if(path MATCHES "^/" AND NOT EXISTS "${root}${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
if(missing OR NOT installed MATCHES "/usr/bin/calculadora")
    message(FATAL_ERROR "installed, but not in place: ${missing}\n${output}")
endif()

run(${dpkg} --purge calculadora)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg --purge failed:\n${output}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(FILTER left EXCLUDE REGEX "^var/lib/dpkg/")
if(left)
    message(FATAL_ERROR "the purge left files behind: ${left}")
endif()
run(${dpkg-query_path} --root=${root} --status calculadora)
if(result EQUAL 0)
    message(FATAL_ERROR "dpkg still knows the package after the purge:\n${output}")
endif()
