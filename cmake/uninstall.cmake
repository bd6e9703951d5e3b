# Removes the installation this build tree made in one place, DESTDIR (from
# the environment) joined to PREFIX, exactly as it was installed:
#   DESTDIR=... cmake -DMANIFEST_DIR=build/install-manifests -DPREFIX=/usr/local \
#     -P uninstall.cmake
# The files of its record go, then each directory the installation created,
# deepest first, if it is empty; nothing else is touched.  Without a record of
# that place (nothing installed there from this tree), nothing is removed.
include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)

if(NOT DEFINED PREFIX OR NOT DEFINED MANIFEST_DIR)
  message(FATAL_ERROR "usage: cmake -DMANIFEST_DIR=DIR -DPREFIX=PREFIX -P uninstall.cmake")
endif()
quadlist_install_root(root "${PREFIX}")
quadlist_manifest_file(manifest "${MANIFEST_DIR}" "${root}")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "nothing to uninstall: this build tree installed nothing in ${root}")
endif()
quadlist_read_manifest("${manifest}" files dirs)

foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
    file(REMOVE "${file}")
    message(STATUS "Removed: ${file}")
  endif()
endforeach()

# Deepest first: a directory's created subdirectories go before it.
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    file(GLOB left "${dir}/*" "${dir}/.*")
    if(NOT left)
      file(REMOVE_RECURSE "${dir}")
      message(STATUS "Removed: ${dir}/")
    endif()
  endif()
endforeach()
file(REMOVE "${manifest}")
