# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Arm on Debian: the compiler from g++-aarch64-linux-gnu, the libraries
# from Debian's arm64 packages installed beside the native ones (multiarch: headers in /usr/include,
# libraries in /usr/lib/aarch64-linux-gnu), so no separate system root is needed.
# scripts/cross-test installs them and runs the tests under qemu-aarch64-static.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DZORVELLA_GUI=OFF ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# CMake searches lib/aarch64-linux-gnu below each prefix, and never the native x86_64-linux-gnu
# folder beside it.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
# Programs built here run through qemu. Its own system root under /usr/aarch64-linux-gnu holds a
# loader that hangs when a program starts its first thread; with -L / the loader and libraries are
# the multiarch ones of the arm64 packages. Tests, and the discovery of gtest's tests, go through
# this emulator. Without qemu, configure with -DBUILD_TESTING=OFF: the discovery of gtest's tests
# runs each test program as it is built.
find_program(ZORVELLA_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(ZORVELLA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORVELLA_QEMU_AARCH64};-L;/")
endif()
