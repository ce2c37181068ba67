# SPDX-License-Identifier: MIT
# zorvella_qt_free(target): a test that fails when the target's objects refer to any Qt symbol,
# so that a Qt include slipping into a Qt-free folder is caught even when it happens to compile.
find_program(ZORVELLA_NM NAMES nm llvm-nm REQUIRED)
function(zorvella_qt_free target)
  if(BUILD_TESTING)
    add_test(NAME qt_free.${target}
      COMMAND ${CMAKE_COMMAND} -DNM=${ZORVELLA_NM} -DARCHIVE=$<TARGET_FILE:${target}>
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckQtFree.cmake)
  endif()
endfunction()
