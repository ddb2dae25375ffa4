# cmake -D TOOL=<program> -D PACKAGE=<Debian package> [-D FAIL_ON_OUTPUT=ON]
#       -P RunValidator.cmake -- <arguments>
#
# A validator that is not installed fails the test: a skipped check would
# let a broken desktop entry through unnoticed.
find_program(tool_path ${TOOL})
if(NOT tool_path)
    message(FATAL_ERROR "${TOOL} is not installed (Debian package ${PACKAGE})")
endif()

set(arguments)
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
    if(after_separator)
        list(APPEND arguments "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
        set(after_separator ON)
    endif()
endforeach()

execute_process(COMMAND ${tool_path} ${arguments}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed (${result})")
endif()
# desktop-file-validate reports warnings and hints with a zero exit status.
string(STRIP "${output}" output)
if(FAIL_ON_OUTPUT AND NOT output STREQUAL "")
    message(FATAL_ERROR "${TOOL} reported problems")
endif()
