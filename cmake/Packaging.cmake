# SPDX-License-Identifier: MIT
# A Debian package of what `cmake --install` puts in place: `cpack` in a release build directory.
# scripts/package builds it with Debian's hardening flags, checks it with lintian, installs it and
# runs the installed program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zorvella developers")
set(CPACK_PACKAGE_CONTACT "Zorvella maintainers <maintainers@zorvella.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cyclic cellular automaton, animated")
# Debian wants the lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Random noise on a 200 x 200 torus of five states organises itself into
fronts, waves and domains while you watch. A cell advances to its successor
state when exactly a chosen number of its 8 or 24 neighbours already hold
that state.
.
zorvella-render runs the same automaton, and any other rule of its family on
any size of grid, from the command line, and writes PNG pictures, animated
GIFs, CSV counts and RLE patterns.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's changelog, made from CHANGELOG.md and installed gzipped as Debian wants it.
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)
zorvella_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog
                          ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION} "${CPACK_PACKAGE_CONTACT}")
zorvella_install_gzipped(${PROJECT_BINARY_DIR}/debian/changelog ${CMAKE_INSTALL_DOCDIR})
# Stripped as Debian strips them (cpack's own stripping leaves the .comment section).
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link are found by dpkg-shlibdeps. Qt loads its platform plugin at run
# time, so that package is named here; the window's layout is measured in the metric-compatible
# fonts, which stand in for its dialog font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")

include(CPack)
