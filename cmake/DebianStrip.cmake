# SPDX-License-Identifier: MIT
# Run by cpack on the staged files before it builds the package: strips the programs as Debian's
# dh_strip does, symbols and the compilers' .comment and .note sections (lintian asks for it).
find_program(STRIP strip REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
  message(FATAL_ERROR "DebianStrip: no programs staged below ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianStrip: strip failed on ${program}")
  endif()
  message(STATUS "DebianStrip: stripped ${program}")
endforeach()
