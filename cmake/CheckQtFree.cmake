# SPDX-License-Identifier: MIT
# cmake -DNM=nm -DARCHIVE=lib.a -P CheckQtFree.cmake: fails naming the symbols of ARCHIVE that
# belong to Qt (its classes begin with Q and a capital, its namespace is Qt, its C functions begin with qt_).
execute_process(COMMAND ${NM} -C ${ARCHIVE} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}")
endif()
string(REGEX MATCHALL "[^\n]*[^A-Za-z0-9_](Q[A-Z][A-Za-z0-9]+|Qt::|qt_[A-Za-z0-9_]+)[^\n]*" found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  # "Refers to Qt" first: CMake wraps a long message, and a long path would split the words.
  message(FATAL_ERROR "Refers to Qt: ${ARCHIVE}\n${lines}")
endif()
message(STATUS "${ARCHIVE}: no Qt symbol")
