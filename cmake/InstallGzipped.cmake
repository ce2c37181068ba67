# SPDX-License-Identifier: MIT
# zorvella_install_gzipped(<file> <destination> [<name>] [COMPONENT <component>]): installs
# <file> compressed as <destination>/<name>.gz (the file's own name by default), in the install
# component given (CMake's default one otherwise), as Debian wants manual pages and
# changelogs: gzip -9n, so that the result does not depend on the file's time or name. Done at
# install time, so an install needs no build step of its own.
find_program(ZORVELLA_GZIP gzip REQUIRED)

function(zorvella_install_gzipped file destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPONENT" "")
  get_filename_component(source "${file}" ABSOLUTE)
  list(LENGTH arg_UNPARSED_ARGUMENTS count)
  if(count GREATER 1)
    message(FATAL_ERROR "zorvella_install_gzipped: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  elseif(count EQUAL 1)
    set(name "${arg_UNPARSED_ARGUMENTS}")
  else()
    get_filename_component(name "${file}" NAME)
  endif()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT "${arg_COMPONENT}")
  endif()
  install(CODE "
    set(dir \"${destination}\")
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    set(target \"\$ENV{DESTDIR}\${dir}/${name}.gz\")
    message(STATUS \"Installing: \${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
    execute_process(COMMAND \"${ZORVELLA_GZIP}\" -9n -c \"${source}\"
                    OUTPUT_FILE \"\${target}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(REMOVE \"\${target}\")
      message(FATAL_ERROR \"gzip failed on ${source}\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${dir}/${name}.gz\")
  " ${component})
endfunction()
