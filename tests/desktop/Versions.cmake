# cmake -D VERSION=<project version> -D METAINFO=<file> -D RC=<file>
#       -D CHANGELOG=<file> -P Versions.cmake
#
# The version is the project's; three copies of it are written by hand and
# no build step compares them: the AppStream release, the Windows version
# block and the Debian changelog, which gives the packages their version:
# the project's, or the project's followed by +N when only the packaging
# changed.
set(problems)

file(STRINGS "${CHANGELOG}" newest LIMIT_COUNT 1)
string(REGEX MATCH "^calculadora \\(([^)]*)\\)" ignored "${newest}")
set(package_version "${CMAKE_MATCH_1}")
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT package_version MATCHES "^${version_pattern}(\\+[1-9][0-9]*)?$")
    list(APPEND problems
        "newest Debian changelog entry is '${package_version}', not ${VERSION} or ${VERSION}+N")
endif()

file(READ "${METAINFO}" metainfo)
string(REGEX MATCH "<release[^>]*version=\"([^\"]*)\"" ignored "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    list(APPEND problems "newest AppStream release is '${CMAKE_MATCH_1}'")
endif()

string(REPLACE "." "," version_commas "${VERSION}")
file(READ "${RC}" rc)
foreach(key FILEVERSION PRODUCTVERSION)
    string(REGEX MATCH "\n${key}[ \t]+([0-9, ]+)" ignored "${rc}")
    string(REPLACE " " "" value "${CMAKE_MATCH_1}")
    if(NOT value STREQUAL version_commas)
        list(APPEND problems "${key} is '${value}'")
    endif()
endforeach()
foreach(key FileVersion ProductVersion)
    string(REGEX MATCH "VALUE \"${key}\", \"([^\"]*)\"" ignored "${rc}")
    if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
        list(APPEND problems "${key} text is '${CMAKE_MATCH_1}'")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Version ${VERSION} is not carried everywhere:\n  ${text}")
endif()
