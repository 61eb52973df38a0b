# Run by `cmake --install`: the parts of the install that depend on the prefix given then.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# bin/borvik and bin/borvik-mkdb point into the program's folder.
file(MAKE_DIRECTORY "${root}/${BORVIK_BINDIR}")
foreach(program borvik borvik-mkdb)
    set(link "${root}/${BORVIK_BINDIR}/${program}")
    message(STATUS "Installing: ${link}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${BORVIK_APPDIR_FROM_BIN}/${program}" "${link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${BORVIK_BINDIR}/${program}")
endforeach()

# The desktop entry starts the program by its full path, quoted as the desktop entry rules ask:
# inside the quotes " ` $ and \ take a backslash, and every backslash of the value is doubled.
set(exec "${CMAKE_INSTALL_PREFIX}/${BORVIK_BINDIR}/borvik")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(BORVIK_DESKTOP_EXEC "\"${exec}\"")
set(entry "${root}/${BORVIK_DATADIR}/applications/${BORVIK_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${BORVIK_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${BORVIK_DATADIR}/applications/${BORVIK_APP_ID}.desktop")
