# Installation: both libraries, the public headers, quaddemo and quadfmt with
# its manual page, the licence, a CMake package and a pkg-config file.
#   find_package(quadlist): quadlist::shared, quadlist::static, and
#   quadlist::quadlist, the shared one unless quadlist_USE_STATIC_LIBS is set
#   pkg-config quadlist: the shared library; --static adds what a static link
#   needs (for programs linked with -static)
#   programs: stripped, their debug information in bin/.debug/PROGRAM.debug,
#   where gdb and the run-time's own backtraces find it (.gnu_debuglink)
# Every installation records what it wrote and which directories it created,
# per place installed to (cmake/install_steps.cmake), for `make uninstall`.
# GNUInstallDirs follows the prefix given at configuration: `make install`
# configures the build tree for PREFIX first, so that /usr gets the
# multiarch library folder.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUADLIST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quadlist)
set(QUADLIST_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QUADLIST_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/quadlist)
set(QUADLIST_INSTALL_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(QUADLIST_INSTALL_DEBUGDIR ${CMAKE_INSTALL_BINDIR}/.debug)
set(QUADLIST_MANIFEST_DIR ${PROJECT_BINARY_DIR}/install-manifests)

# First of all install steps: which of the folders below do not exist yet.
# The last step (at the end of this file) records them with the files.
set(QUADLIST_INSTALL_DIRS ${CMAKE_INSTALL_LIBDIR} ${QUADLIST_INSTALL_CMAKEDIR}
  ${QUADLIST_INSTALL_PKGCONFIGDIR} ${QUADLIST_INSTALL_HEADERDIR} ${CMAKE_INSTALL_BINDIR}
  ${QUADLIST_INSTALL_DEBUGDIR} ${QUADLIST_INSTALL_MAN1DIR} ${CMAKE_INSTALL_DOCDIR})
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake\")
  quadlist_missing_directories(quadlist_created_dirs \"\${CMAKE_INSTALL_PREFIX}\"
    \"${QUADLIST_INSTALL_DIRS}\")" ALL_COMPONENTS)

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
  DESTINATION ${QUADLIST_INSTALL_HEADERDIR})
# Each program is installed, then its debug information moved to a file of
# its own that the stripped program names.  The copy an earlier installation
# stripped is removed first: cmake takes a file whose time is within a second
# of the build tree's for up to date and would not copy it again, and the
# split would then find no debug information left in it.
foreach(program quaddemo quadfmt)
  if(TARGET ${program})
    if(NOT WIN32 AND CMAKE_OBJCOPY)
      install(CODE "file(REMOVE
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\")")
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT WIN32 AND CMAKE_OBJCOPY)
      install(CODE "quadlist_split_debug(\"${CMAKE_OBJCOPY}\" \"\${CMAKE_INSTALL_PREFIX}\"
        \"${CMAKE_INSTALL_BINDIR}\" \"${QUADLIST_INSTALL_DEBUGDIR}\" ${program})")
    endif()
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/tools/quadfmt.1 DESTINATION ${QUADLIST_INSTALL_MAN1DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The exported static target carries what the build tree's target links:
# Threads, backtrace and libm (not on Windows), libstdc++ for programs linked
# by the C driver, and the link option that keeps the run-time's initialiser
# in every program.  The shared library brings its own dependencies.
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
  COMPATIBILITY SameMajorVersion)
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
  /prefix/${QUADLIST_INSTALL_PKGCONFIGDIR} /prefix)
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
  DESTINATION ${QUADLIST_INSTALL_PKGCONFIGDIR})

# Last of all install steps (no subdirectory installs anything): the record
# of this installation.
install(CODE "
  quadlist_write_manifest(\"${QUADLIST_MANIFEST_DIR}\" \"\${CMAKE_INSTALL_PREFIX}\"
    \"\${CMAKE_INSTALL_MANIFEST_FILES}\" \"\${quadlist_created_dirs}\")" ALL_COMPONENTS)

# `cmake --build BUILD --target uninstall` (or `make uninstall`): removes what
# this build tree installed in DESTDIR (from the environment) joined to the
# configured prefix.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST_DIR=${QUADLIST_MANIFEST_DIR}
          -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake)
