# Cross build for Linux on 64-bit Arm with Debian's aarch64 cross compilers.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs are linked static, so they run under qemu-aarch64 without the
# target's shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUADLIST_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUADLIST_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUADLIST_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUADLIST_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUADLIST_QEMU_AARCH64 qemu-aarch64)
if(QUADLIST_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADLIST_QEMU_AARCH64})
endif()
