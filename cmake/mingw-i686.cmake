# Cross build for 32-bit Windows (i686) with Debian's mingw-w64 compilers.
# The posix-threads variant provides std::mutex and std::thread.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUADLIST_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUADLIST_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUADLIST_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUADLIST_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUADLIST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run on this machine under Wine.
find_program(QUADLIST_WINE wine)
if(QUADLIST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADLIST_WINE})
endif()
