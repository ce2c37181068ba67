# SPDX-License-Identifier: MIT
# Run by cpack on the staged files before it builds the packages: strips the programs and the
# Python module's compiled part as Debian's dh_strip does, symbols (of a shared object those not
# needed to link it) and the compilers' .comment and .note sections (lintian asks for it).
find_program(STRIP strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
set(modules ${staged})
list(FILTER modules INCLUDE REGEX "/dist-packages/.*\\.so$")
if(NOT programs)
  message(FATAL_ERROR "DebianStrip: no programs staged below ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(file IN LISTS programs modules)
  set(options --remove-section=.comment --remove-section=.note)
  if(file MATCHES "/dist-packages/.*\\.so$")
    list(APPEND options --strip-unneeded)
  endif()
  execute_process(COMMAND "${STRIP}" ${options} "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianStrip: strip failed on ${file}")
  endif()
  message(STATUS "DebianStrip: stripped ${file}")
endforeach()
