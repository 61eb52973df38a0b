# SPDX-License-Identifier: GPL-3.0-or-later
# How every program of the desk is installed. Included by the top-level CMakeLists.txt before the
# programs are defined, so that each one is installed with one line where its target is made:
#
#   borvik_install_program(TARGET [MANPAGE file.1] [DESKTOP_ENTRY file.desktop.in]
#                          [ICON file.svg [SMALL_ICON file.svg]])
#
#   TARGET         the program goes into the program folder (PREFIX/lib/borvik), and a relative
#                  link to it into PREFIX/bin.
#   MANPAGE        its manual page (roff), installed compressed into PREFIX/share/man/man1
#                  (Debian asks one of every program in bin), and the Chinese one beside it,
#                  zh_CN/ in the page's folder, into PREFIX/share/man/zh_CN/man1.
#   DESKTOP_ENTRY  a desktop entry template, installed into PREFIX/share/applications under its
#                  own name without ".in" (the file name is the entry's id, e.g.
#                  com.velmara.Borvik.Report.desktop.in). In the template, @BORVIK_DESKTOP_EXEC@
#                  is the program's link in bin, quoted for the Exec key; @BORVIK_APP_ID@ the
#                  entry's id; @BORVIK_ICON@ its icon: its own with ICON, else the desk's.
#   ICON           the entry's icon (needs DESKTOP_ENTRY): rendered into every size of the hicolor
#                  theme and installed as scalable, under the entry's id. SMALL_ICON is a drawing
#                  of its own for the 16 pixel size.
#
# Relative file names are taken from the calling folder. install_check (and the package test)
# then check every program, link, entry and icon registered here.

include_guard(GLOBAL)
include(GNUInstallDirs)

set(BORVIK_APP_ID com.velmara.Borvik)
set(BORVIK_INSTALL_APPDIR "lib/borvik" CACHE STRING
    "Folder under the prefix for the programs (relative); the data folder when a database file is there")
if(IS_ABSOLUTE "${BORVIK_INSTALL_APPDIR}")
    message(FATAL_ERROR "BORVIK_INSTALL_APPDIR must be relative to the prefix")
endif()
set(BORVIK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(BORVIK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})
find_program(BORVIK_GZIP gzip REQUIRED)
file(RELATIVE_PATH BORVIK_APPDIR_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${BORVIK_INSTALL_APPDIR})

# Renders the icon sizes from their SVG source at build time.
add_executable(borvik-svgpng ${CMAKE_CURRENT_LIST_DIR}/svgpng.cpp)
target_link_libraries(borvik-svgpng PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(borvik-svgpng PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/install)

function(borvik_install_program target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MANPAGE;DESKTOP_ENTRY;ICON;SMALL_ICON" "")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "borvik_install_program(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(ARG_ICON AND NOT ARG_DESKTOP_ENTRY)
        message(FATAL_ERROR "borvik_install_program(${target}): ICON names the icon of a DESKTOP_ENTRY")
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()

    install(TARGETS ${target} RUNTIME DESTINATION ${BORVIK_INSTALL_APPDIR})
    # The link depends on the prefix given at install time.
    install(CODE "
        include(\"${BORVIK_INSTALL_SCRIPTS}/install-links-and-entry.cmake\")
        borvik_install_link(\"${name}\" \"${CMAKE_INSTALL_BINDIR}\" \"${BORVIK_APPDIR_FROM_BIN}\")
    ")
    set_property(GLOBAL APPEND PROPERTY BORVIK_PROGRAMS ${name})

    if(ARG_MANPAGE)
        get_filename_component(page "${ARG_MANPAGE}" ABSOLUTE)
        get_filename_component(folder "${page}" DIRECTORY)
        get_filename_component(file "${page}" NAME)
        get_filename_component(section "${page}" LAST_EXT)
        string(SUBSTRING "${section}" 1 -1 section)
        # The operators read Chinese: every page has its Chinese page beside it.
        if(NOT EXISTS "${folder}/zh_CN/${file}")
            message(FATAL_ERROR "borvik_install_program(${target}): no Chinese page ${folder}/zh_CN/${file}")
        endif()
        set(compressed_pages)
        foreach(language IN ITEMS "" /zh_CN)
            set(source "${folder}${language}/${file}")
            set(compressed ${CMAKE_BINARY_DIR}/man${language}/${name}.${section}.gz)
            # Without a name or a time stamp inside, so that the same page gives the same bytes.
            add_custom_command(OUTPUT ${compressed}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man${language}
                COMMAND ${BORVIK_GZIP} -9 -n -c ${source} > ${compressed}
                DEPENDS ${source}
                COMMENT "Compressing the manual page ${language} of ${name}"
                VERBATIM)
            list(APPEND compressed_pages ${compressed})
            install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}${language}/man${section})
        endforeach()
        add_custom_target(${target}-manpage ALL DEPENDS ${compressed_pages})
    endif()

    if(NOT ARG_DESKTOP_ENTRY)
        return()
    endif()
    get_filename_component(template "${ARG_DESKTOP_ENTRY}" ABSOLUTE)
    get_filename_component(entry "${template}" NAME)
    string(REGEX REPLACE "\\.desktop\\.in$" "" id "${entry}")
    if(id STREQUAL entry)
        message(FATAL_ERROR "borvik_install_program(${target}): ${entry} is not named ID.desktop.in")
    endif()
    set(icon ${BORVIK_APP_ID})
    if(ARG_ICON)
        set(icon ${id})
        get_filename_component(svg "${ARG_ICON}" ABSOLUTE)
        set(small "${svg}")
        if(ARG_SMALL_ICON)
            get_filename_component(small "${ARG_SMALL_ICON}" ABSOLUTE)
        endif()
        set(pngs)
        foreach(size IN LISTS BORVIK_ICON_SIZES)
            set(source "${svg}")
            if(size EQUAL 16)
                set(source "${small}")
            endif()
            set(folder ${CMAKE_BINARY_DIR}/icons/${size}x${size})
            set(png ${folder}/${id}.png)
            add_custom_command(OUTPUT ${png}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                COMMAND borvik-svgpng ${source} ${png} ${size}
                DEPENDS borvik-svgpng ${source}
                COMMENT "Rendering the ${size}x${size} icon of ${id}"
                VERBATIM)
            list(APPEND pngs ${png})
            install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
        add_custom_target(${target}-icons ALL DEPENDS ${pngs})
        install(FILES "${svg}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${id}.svg)
        set_property(GLOBAL APPEND PROPERTY BORVIK_ICONS ${id})
    endif()
    install(CODE "
        include(\"${BORVIK_INSTALL_SCRIPTS}/install-links-and-entry.cmake\")
        borvik_install_desktop_entry(\"${template}\" \"${id}\" \"${icon}\" \"${name}\"
            \"${CMAKE_INSTALL_BINDIR}\" \"${CMAKE_INSTALL_DATADIR}\")
    ")
    set_property(GLOBAL APPEND PROPERTY BORVIK_DESKTOP_ENTRIES "${id}:${name}")
endfunction()
