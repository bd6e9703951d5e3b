# What the Linux cross builds share; the toolchain file of each target sets
# CMAKE_SYSTEM_PROCESSOR and QUADLIST_CROSS_PREFIX (the Debian cross
# compilers' prefix) first, then includes this file.  The programs are linked
# static, so they run under qemu-user without the target's shared libraries.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUADLIST_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUADLIST_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUADLIST_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUADLIST_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(QUADLIST_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADLIST_QEMU})
endif()
