# Cross build for Linux on IBM Z (s390x, big-endian) with Debian's s390x cross compilers.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# The programs are linked static, so they run under qemu-s390x without the
# target's shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(QUADLIST_CROSS_PREFIX s390x-linux-gnu)
set(CMAKE_C_COMPILER ${QUADLIST_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUADLIST_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUADLIST_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUADLIST_QEMU_S390X qemu-s390x)
if(QUADLIST_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADLIST_QEMU_S390X})
endif()
