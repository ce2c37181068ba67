# SPDX-License-Identifier: MIT
# Debian packages of what `cmake --install` puts in place: `cpack` in a release build directory.
# The programs and their files (the install rules without a component, CMake's "Unspecified")
# make the package zorvella; the Python module (component python) makes python3-zorvella beside
# it. scripts/package builds them with Debian's hardening flags, checks them with lintian,
# installs them and runs what they installed.
# Reproducible: given SOURCE_DATE_EPOCH, cpack gives every member of the .deb and every file in
# its archives that time, and the gzipped files (InstallGzipped.cmake) hold no time or name, so
# two runs over the same build give the same bytes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zorvella developers")
set(CPACK_PACKAGE_CONTACT "Zorvella maintainers <maintainers@zorvella.invalid>")
# Each package's description begins with its own summary line. CPack's DEB generator puts
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before every component's description unless it is CMake's
# default, so it is left at that default (project() would otherwise set it from DESCRIPTION).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# Debian wants the lines within 80 columns.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
    "cyclic cellular automaton, animated
Random noise on a 200 x 200 torus of five states organises itself into
fronts, waves and domains while you watch. A cell advances to its successor
state when exactly a chosen number of its 8 or 24 neighbours already hold
that state.
.
zorvella-render runs the same automaton, and any other rule of its family on
any size of grid, from the command line, and writes PNG pictures, animated
GIFs, CSV counts and RLE patterns. zorvella-lab runs any rule of the family
live in a window, to draw on, step, undo, save and record.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "cyclic cellular automaton of the zorvella family for Python 3
The module zorvella runs the automaton of the program zorvella, and any other
rule of its family on any size of grid, from Python: grids as NumPy arrays,
runs continued from a given state, sweeps over many rules and seeds, and the
files of zorvella-render (PNG pictures with their records, RLE patterns).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
if(TARGET zorvella_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME zorvella)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zorvella)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE zorvella)

# Each package's changelog, made from CHANGELOG.md and installed gzipped as Debian wants it; one
# history of the one source, so the same file in both, and the copyright beside it.
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)
zorvella_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog
                          ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION} "${CPACK_PACKAGE_CONTACT}")
zorvella_install_gzipped(${PROJECT_BINARY_DIR}/debian/changelog ${CMAKE_INSTALL_DOCDIR})
if(TARGET zorvella_python)
  set(python_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-zorvella)
  zorvella_install_gzipped(${PROJECT_BINARY_DIR}/debian/changelog ${python_docdir} changelog COMPONENT python)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${python_docdir} COMPONENT python)
endif()
# Stripped as Debian strips them (cpack's own stripping leaves the .comment section).
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs and the module link are found by dpkg-shlibdeps. Qt loads its
# platform plugin at run time, so that package is named here; the window's layout is measured in
# the metric-compatible fonts, which stand in for its dialog font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# The lab's own translations are built into it; Qt's, for its standard dialogs and buttons, are
# used when installed and not needed otherwise.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS "qt6-translations-l10n")
# The compiled part is built for one version of the interpreter (its file name says which).
if(TARGET zorvella_python)
  execute_process(COMMAND ${ZORVELLA_PYTHON_EXECUTABLE} -c "import sys; print(*sys.version_info[:2])"
                  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT python_version MATCHES "^([0-9]+) ([0-9]+)$")
    message(FATAL_ERROR "Packaging: ${ZORVELLA_PYTHON_EXECUTABLE} does not tell its version")
  endif()
  math(EXPR python_next "${CMAKE_MATCH_2} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}~), python3 (<< ${CMAKE_MATCH_1}.${python_next}), python3-numpy")
endif()

include(CPack)
