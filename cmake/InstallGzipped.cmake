# SPDX-License-Identifier: MIT
# zorvella_install_gzipped(<file> <destination> [<name>]): installs <file> compressed as
# <destination>/<name>.gz (the file's own name by default), as Debian wants manual pages and
# changelogs: gzip -9n, so that the result does not depend on the file's time or name. Done at
# install time, so an install needs no build step of its own.
find_program(ZORVELLA_GZIP gzip REQUIRED)

function(zorvella_install_gzipped file destination)
  get_filename_component(source "${file}" ABSOLUTE)
  if(ARGC GREATER 2)
    set(name "${ARGV2}")
  else()
    get_filename_component(name "${file}" NAME)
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
  ")
endfunction()
