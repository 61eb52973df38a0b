# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build tree makes borvik_VERSION_amd64.deb, the same
# files as `cmake --install` under /usr, with what Debian asks of a package besides: the
# copyright file and the changelog in /usr/share/doc/borvik, and the Depends line computed from
# the shared libraries (dpkg-shlibdeps) plus the fonts the windows are drawn with.

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/borvik)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright DESTINATION ${docdir})
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${BORVIK_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(borvik-changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME borvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmara)
set(CPACK_PACKAGE_CONTACT "Borvik maintainers <borvik@velmara.com>" CACHE STRING
    "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lending desk for a club's CDs and books")
# The summary is the synopsis line; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Borvik keeps the catalogue of a club's CDs and books and the loan running
on each item: the member's number, name and contact, the lending date and
the due date. One operator lends items and takes them back, adds and
deletes records, searches by title, and sees at every start which loans
are overdue. Every text it shows is Simplified Chinese.
.
The data lives in two SQLite database files in each operator's own data
folder (~/.local/share/Borvik), or in a folder given with --dir or in
BORVIK_DATA; borvik-mkdb makes them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws the Chinese texts with these (src/platform/fonts.cpp) and speaks Chinese in its own
# dialogs with the translations (src/platform/look.cpp); the handwritten title font is a nicety.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-arphic-ukai, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lxgw-wenkai")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
