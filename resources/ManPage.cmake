# calc_install_man_page(<page source> [<more page sources>...])
#
# Installs manual pages the way Debian wants them: compressed with gzip at
# its best ratio and without a time stamp, in share/man/man<section>, the
# section being the page's file extension. Any program of the project can
# include this file and call it for its own page.
#
# A page's header line names @PROJECT_VERSION@ and @CALC_MAN_DATE@, filled in
# here: the project's version, and the date of the newest entry of
# debian/changelog (the one dpkg-buildpackage also gives SOURCE_DATE_EPOCH),
# so that a release's pages carry its version and date and the same sources
# always make the same pages.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The newest entry's date, in Spanish: "16 de diciembre de 2026". A new
# entry configures the build again.
function(calc_man_page_date out)
    set(changelog "${PROJECT_SOURCE_DIR}/debian/changelog")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
    file(STRINGS "${changelog}" trailers REGEX "^ -- ")
    list(GET trailers 0 newest)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(meses enero febrero marzo abril mayo junio julio agosto septiembre
        octubre noviembre diciembre)
    if(NOT newest MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "No date in the newest entry of ${changelog}: ${newest}")
    endif()
    math(EXPR day "${CMAKE_MATCH_1}")
    list(FIND months "${CMAKE_MATCH_2}" month)
    list(GET meses ${month} mes)
    set(${out} "${day} de ${mes} de ${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

function(calc_install_man_page)
    find_program(CALC_GZIP gzip REQUIRED)
    calc_man_page_date(CALC_MAN_DATE)
    foreach(page IN LISTS ARGN)
        get_filename_component(name "${page}" NAME)
        get_filename_component(section "${page}" LAST_EXT)
        string(SUBSTRING "${section}" 1 -1 section)
        set(filled "${CMAKE_CURRENT_BINARY_DIR}/man/filled/${name}")
        set(copy "${CMAKE_CURRENT_BINARY_DIR}/man/${name}")
        configure_file("${page}" "${filled}" @ONLY)
        add_custom_command(OUTPUT "${copy}.gz"
            COMMAND ${CMAKE_COMMAND} -E copy "${filled}" "${copy}"
            COMMAND ${CALC_GZIP} -9nf "${copy}"
            DEPENDS "${filled}"
            COMMENT "Compressing the manual page ${name}"
            VERBATIM)
        string(MAKE_C_IDENTIFIER "calc_man_${name}" target)
        add_custom_target(${target} ALL DEPENDS "${copy}.gz")
        install(FILES "${copy}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()
endfunction()
