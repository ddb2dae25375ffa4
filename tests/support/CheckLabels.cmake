# cmake -D BUILD_DIR=<build> -P CheckLabels.cmake
#
# Fails when a test of the build has no label: the labels are what picks the
# tests that a quick run, or a machine without an X server or the npm
# registry, can have.
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1
    WORKING_DIRECTORY "${BUILD_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE json
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest --show-only=json-v1 failed (${result}):\n${errors}")
endif()

set(unlabelled)
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    set(labels)
    string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${i} properties)
    if(NOT none)
        string(JSON pcount LENGTH "${properties}")
        if(pcount GREATER 0)
            math(EXPR plast "${pcount} - 1")
            foreach(p RANGE ${plast})
                string(JSON pname GET "${properties}" ${p} name)
                if(pname STREQUAL "LABELS")
                    string(JSON labels GET "${properties}" ${p} value)
                endif()
            endforeach()
        endif()
    endif()
    if("${labels}" STREQUAL "" OR "${labels}" STREQUAL "[]")
        list(APPEND unlabelled ${name})
    endif()
endforeach()

if(unlabelled)
    list(JOIN unlabelled "\n  " text)
    message(FATAL_ERROR "Tests without a label (tests/CMakeLists.txt says which to give):\n  ${text}")
endif()
message("Every test has a label.")
