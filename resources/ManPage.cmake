# calc_install_man_page(<page source> [<more page sources>...])
#
# Installs manual pages the way Debian wants them: compressed with gzip at
# its best ratio and without a time stamp, in share/man/man<section>, the
# section being the page's file extension. Any program of the project can
# include this file and call it for its own page.
include_guard(GLOBAL)
include(GNUInstallDirs)

function(calc_install_man_page)
    find_program(CALC_GZIP gzip REQUIRED)
    foreach(page IN LISTS ARGN)
        get_filename_component(name "${page}" NAME)
        get_filename_component(section "${page}" LAST_EXT)
        string(SUBSTRING "${section}" 1 -1 section)
        set(copy "${CMAKE_CURRENT_BINARY_DIR}/man/${name}")
        add_custom_command(OUTPUT "${copy}.gz"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
            COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/${page}" "${copy}"
            COMMAND ${CALC_GZIP} -9nf "${copy}"
            DEPENDS "${page}"
            COMMENT "Compressing the manual page ${name}"
            VERBATIM)
        string(MAKE_C_IDENTIFIER "calc_man_${name}" target)
        add_custom_target(${target} ALL DEPENDS "${copy}.gz")
        install(FILES "${copy}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()
endfunction()
