# What a clang build takes from the gcc installation it links with.
#
# Headers.  libbacktrace and libquadmath come with gcc: their archives sit in
# gcc's own library folder, their headers (backtrace.h, quadmath.h) in gcc's
# private include folder beside it.  gcc searches that folder by itself;
# clang links from the same installation but does not search its headers, and
# the folder cannot simply join clang's search path, as its stddef.h, float.h,
# intrinsics and the like would then stand in for clang's own.  So the few
# headers needed are copied into a folder of their own in the build tree,
# which every target of this project searches after all others.
#
# Binary utilities.  CMake pairs clang with llvm-objcopy and llvm-strip, but
# clang links with the GNU linker, and llvm's tools of release 14 reject the
# static programs it makes ("Link field value ... in section .rela.plt").
# The GNU tools of the same target are used where they exist.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR WIN32)
  return()
endif()

# The compiler's driver names the gcc installation it links with: the folder
# of libbacktrace.a (or of libquadmath's archive where there is no
# libbacktrace).
set(quadlist_gcc_dir "")
foreach(archive libbacktrace.a libquadmath.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(quadlist_gcc_dir "${path}" DIRECTORY)
    break()
  endif()
endforeach()

find_path(QUADLIST_BACKTRACE_INCLUDE_DIR backtrace.h
  HINTS ${quadlist_gcc_dir}/include
  DOC "gcc's private include folder holding libbacktrace's backtrace.h")
if(NOT QUADLIST_BACKTRACE_INCLUDE_DIR)
  message(FATAL_ERROR "backtrace.h (libbacktrace, from gcc) not found: "
    "install gcc's development files, or set QUADLIST_BACKTRACE_INCLUDE_DIR")
endif()

set(QUADLIST_GCC_HEADERS_DIR ${PROJECT_BINARY_DIR}/gcc-headers)
foreach(header backtrace.h backtrace-supported.h quadmath.h quadmath_weak.h)
  foreach(dir ${QUADLIST_BACKTRACE_INCLUDE_DIR} ${quadlist_gcc_dir}/include)
    if(EXISTS ${dir}/${header})
      configure_file(${dir}/${header} ${QUADLIST_GCC_HEADERS_DIR}/${header} COPYONLY)
      break()
    endif()
  endforeach()
endforeach()
include_directories(AFTER SYSTEM ${QUADLIST_GCC_HEADERS_DIR})

foreach(tool objcopy strip)
  string(TOUPPER ${tool} name)
  find_program(QUADLIST_GNU_${name} NAMES ${CMAKE_LIBRARY_ARCHITECTURE}-${tool} ${tool}
    NAMES_PER_DIR DOC "GNU ${tool} for the programs of this build")
  if(QUADLIST_GNU_${name} AND CMAKE_${name} MATCHES "llvm-")
    set(CMAKE_${name} ${QUADLIST_GNU_${name}})
  endif()
endforeach()
