# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` (and by cpack): the parts of the install that depend on the prefix
# given then. DESTDIR, when set, is the root the files go under.

# BINDIR/program, a relative link into the program folder.
function(borvik_install_link program bindir appdir_from_bin)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(link "${root}/${bindir}/${program}")
    message(STATUS "Installing: ${link}")
    file(MAKE_DIRECTORY "${root}/${bindir}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${appdir_from_bin}/${program}" "${link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${bindir}/${program}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# DATADIR/applications/ID.desktop from its template: it starts the program by the full path of
# its link, quoted as the desktop entry rules ask: inside the quotes " ` $ and \ take a
# backslash, and every backslash of the value is doubled.
function(borvik_install_desktop_entry template id icon program bindir datadir)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(exec "${CMAKE_INSTALL_PREFIX}/${bindir}/${program}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(BORVIK_DESKTOP_EXEC "\"${exec}\"")
    set(BORVIK_APP_ID "${id}")
    set(BORVIK_ICON "${icon}")
    set(entry "${root}/${datadir}/applications/${id}.desktop")
    message(STATUS "Installing: ${entry}")
    configure_file("${template}" "${entry}" @ONLY)
    # The entry must be readable by every user whatever the umask of the one installing.
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${datadir}/applications/${id}.desktop")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
