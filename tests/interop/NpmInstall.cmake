# Installs the npm packages of the interoperability test into the build tree,
# from the committed lock file, and again only when that file changes.
#   cmake -DSOURCE_DIR=<this folder> -DNODE_DIR=<build folder> -P NpmInstall.cmake

find_program(NPM npm)
if(NOT NPM)
    message(FATAL_ERROR "npm not found: the interoperability test needs Debian's nodejs and "
                        "npm packages (apt-get install nodejs npm).")
endif()

set(stamp ${NODE_DIR}/node_modules/.installed-package-lock.json)
if(EXISTS ${stamp})
    file(SHA256 ${SOURCE_DIR}/package-lock.json wanted)
    file(SHA256 ${stamp} installed)
    if(wanted STREQUAL installed)
        return()
    endif()
endif()

file(COPY ${SOURCE_DIR}/package.json ${SOURCE_DIR}/package-lock.json DESTINATION ${NODE_DIR})
execute_process(
    COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts
    WORKING_DIRECTORY ${NODE_DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${result}) in ${NODE_DIR}")
endif()
file(COPY_FILE ${SOURCE_DIR}/package-lock.json ${stamp})
