# Installation: both libraries, the public headers, quaddemo and quadfmt with
# its manual page, the licence, a CMake package and a pkg-config file.
#   find_package(quadlist): quadlist::shared, quadlist::static, and
#   quadlist::quadlist, the shared one unless quadlist_USE_STATIC_LIBS is set
#   pkg-config quadlist: the shared library; --static adds what a static link
#   needs (for programs linked with -static)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUADLIST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quadlist)

set(QUADLIST_INSTALL_TARGETS quadlist)
if(TARGET quadlist_shared)
  list(APPEND QUADLIST_INSTALL_TARGETS quadlist_shared)
endif()
install(TARGETS ${QUADLIST_INSTALL_TARGETS} EXPORT quadlist-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified)
install(FILES
  ${PROJECT_SOURCE_DIR}/include/quadlist/quadlist.h
  ${PROJECT_SOURCE_DIR}/include/quadlist/runtime.h
  ${PROJECT_SOURCE_DIR}/include/quadlist/quadlist.hpp
  ${PROJECT_SOURCE_DIR}/include/quadlist/fmt.h
  ${PROJECT_BINARY_DIR}/include/quadlist/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quadlist)
foreach(program quaddemo quadfmt)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/tools/quadfmt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The exported static target carries what the build tree's target links:
# Threads, backtrace and libm (not on Windows) and the link option
# that keeps the run-time's initialiser in every program.  The run-time is
# C++: a project that links it statically with the C driver also needs
# libstdc++ (one that enables C++ links with the C++ driver, which brings it).
# The shared library brings its own dependencies.
target_link_libraries(quadlist INTERFACE
  $<INSTALL_INTERFACE:$<$<LINK_LANGUAGE:C>:stdc++>>)
install(EXPORT quadlist-targets
  NAMESPACE quadlist::
  FILE quadlist-targets.cmake
  DESTINATION ${QUADLIST_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/quadlist-config.cmake.in
  ${PROJECT_BINARY_DIR}/quadlist-config.cmake
  INSTALL_DESTINATION ${QUADLIST_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/quadlist-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/quadlist-config.cmake
  ${PROJECT_BINARY_DIR}/quadlist-config-version.cmake
  DESTINATION ${QUADLIST_INSTALL_CMAKEDIR})

# pkg-config.  The prefix is found from the file's own place, so the package
# stays usable when installed with `cmake --install --prefix` elsewhere than
# the prefix it was configured for.  Libs link the shared library, which
# needs nothing more; Libs.private hold what the static archive needs (it is
# C++, so libstdc++ too): cc prog.c $(pkg-config --cflags --libs --static
# quadlist) -static.
file(RELATIVE_PATH QUADLIST_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QUADLIST_PC_TO_PREFIX "${QUADLIST_PC_TO_PREFIX}")
set(QUADLIST_PC_LIBS_PRIVATE "-Wl,--undefined=quadlisti_init")
if(NOT WIN32)
  # As for the CMake target: static programs search the linker's frame index
  # instead of registering their frame tables (see CMakeLists.txt).
  string(APPEND QUADLIST_PC_LIBS_PRIVATE " -Wl,--eh-frame-hdr"
    " -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info -lbacktrace")
endif()
string(APPEND QUADLIST_PC_LIBS_PRIVATE " -lstdc++ -lm -pthread")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quadlist.pc.in
  ${PROJECT_BINARY_DIR}/quadlist.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quadlist.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# `cmake --build BUILD --target uninstall` (or `make uninstall`): removes what
# the last installation from this build tree put in place.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake)
