# The steps of an installation that run at install time (cmake --install,
# make install); the functions run in script mode.
#
# The record of one installation, kept in the build tree, one per place
# installed to: DESTDIR and the prefix together, as the files land there.
# Each holds the files the installation wrote and the directories it created
# (those that did not exist before), with DESTDIR in every path, so that an
# uninstallation of that same place (cmake/uninstall.cmake) removes exactly
# those, and nothing of an installation elsewhere (another prefix, or the
# same prefix without DESTDIR).

# The place the files of an installation land: DESTDIR (from the
# environment, as cmake --install reads it) joined to the prefix, absolute.
function(quadlist_install_root out prefix)
  set(root "$ENV{DESTDIR}${prefix}")
  get_filename_component(root "${root}" ABSOLUTE)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# The record of the installation to root: one file in manifest_dir, named
# after root with "%" and "/" escaped, so that no two places share one.
function(quadlist_manifest_file out manifest_dir root)
  string(REPLACE "%" "%25" name "${root}")
  string(REPLACE "/" "%2F" name "${name}")
  set(${out} "${manifest_dir}/${name}.txt" PARENT_SCOPE)
endfunction()

# Before anything is installed: the directories below which the files will
# go (each destination relative to the prefix, or absolute) that do not exist
# yet, with every missing parent, into the variable named by out.
function(quadlist_missing_directories out prefix)
  quadlist_install_root(root "${prefix}")
  set(missing "")
  foreach(destination IN LISTS ARGN)
    if(IS_ABSOLUTE "${destination}")
      set(dir "$ENV{DESTDIR}${destination}")
    else()
      set(dir "${root}/${destination}")
    endif()
    get_filename_component(dir "${dir}" ABSOLUTE)
    while(NOT IS_DIRECTORY "${dir}" AND NOT EXISTS "${dir}")
      list(APPEND missing "${dir}")
      get_filename_component(parent "${dir}" DIRECTORY)
      if(parent STREQUAL dir)
        break()
      endif()
      set(dir "${parent}")
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES missing)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# After the installation: writes the record of root.  files are the paths
# the installation wrote, without DESTDIR (as CMake lists them); missing is
# what quadlist_missing_directories found before.  An earlier record of the
# same place is kept in: a directory created by the first of two
# installations is still that installation's to remove.
function(quadlist_write_manifest manifest_dir prefix files missing)
  quadlist_install_root(root "${prefix}")
  quadlist_manifest_file(manifest "${manifest_dir}" "${root}")
  set(file_lines "")
  set(dir_lines "")
  if(EXISTS "${manifest}")
    quadlist_read_manifest("${manifest}" file_lines dir_lines)
  endif()
  foreach(file IN LISTS files)
    list(APPEND file_lines "$ENV{DESTDIR}${file}")
  endforeach()
  foreach(dir IN LISTS missing)
    if(IS_DIRECTORY "${dir}")
      list(APPEND dir_lines "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES file_lines)
  list(REMOVE_DUPLICATES dir_lines)
  set(text "# quadlist installed in ${root}\n")
  foreach(file IN LISTS file_lines)
    string(APPEND text "file ${file}\n")
  endforeach()
  foreach(dir IN LISTS dir_lines)
    string(APPEND text "dir ${dir}\n")
  endforeach()
  file(WRITE "${manifest}" "${text}")
endfunction()

# The files and the created directories of a record.
function(quadlist_read_manifest manifest files_out dirs_out)
  file(STRINGS "${manifest}" lines)
  set(files "")
  set(dirs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^file (.+)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^dir (.+)$")
      list(APPEND dirs "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${files_out} "${files}" PARENT_SCOPE)
  set(${dirs_out} "${dirs}" PARENT_SCOPE)
endfunction()

# Moves the debug information of an installed program (bindir relative to
# the prefix) to debugdir/PROGRAM.debug and strips the program, which then
# names that file (.gnu_debuglink): gdb and libbacktrace look for it in the
# program's own folder and in its .debug subfolder.  Adds the new file to
# the installation's list.
function(quadlist_split_debug objcopy prefix bindir debugdir program)
  set(installed "$ENV{DESTDIR}${prefix}/${bindir}/${program}")
  set(debug_file "${prefix}/${debugdir}/${program}.debug")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${prefix}/${debugdir}")
  foreach(step "--only-keep-debug;${installed};$ENV{DESTDIR}${debug_file}"
               "--strip-all;--add-gnu-debuglink=$ENV{DESTDIR}${debug_file};${installed}")
    execute_process(COMMAND "${objcopy}" ${step} RESULT_VARIABLE failed)
    if(failed)
      string(REPLACE ";" " " step "${step}")
      message(FATAL_ERROR "${objcopy} ${step}: failed (${failed})")
    endif()
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${debug_file}" PARENT_SCOPE)
  message(STATUS "Stripped: ${installed} (debug information: $ENV{DESTDIR}${debug_file})")
endfunction()
