# Installation: the run-time library and its public header, the programs
# quaddemo and quadfmt, a CMake package (find_package(quadlist) gives
# quadlist::quadlist with its link dependencies) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUADLIST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quadlist)

install(TARGETS quadlist EXPORT quadlist-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quadlist/quadlist.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quadlist)
foreach(program quaddemo quadfmt)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The exported target carries what the build tree's target links:
# Threads, backtrace (not on Windows) and the link option that keeps
# the run-time's initialiser in every program.  The run-time is C++: a
# project that links with the C driver also needs libstdc++ (one that enables
# C++ links with the C++ driver, which brings it).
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
# the prefix it was configured for.  The run-time is C++ (it needs libstdc++)
# and a static library, so everything it needs is in Libs: a C program links
# with `cc prog.c $(pkg-config --cflags --libs quadlist)`.
file(RELATIVE_PATH QUADLIST_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QUADLIST_PC_TO_PREFIX "${QUADLIST_PC_TO_PREFIX}")
set(QUADLIST_PC_LIBS "-Wl,--undefined=quadlisti_init -lquadlist")
if(NOT WIN32)
  string(APPEND QUADLIST_PC_LIBS " -lbacktrace")
endif()
string(APPEND QUADLIST_PC_LIBS " -lstdc++ -pthread")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quadlist.pc.in
  ${PROJECT_BINARY_DIR}/quadlist.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quadlist.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
