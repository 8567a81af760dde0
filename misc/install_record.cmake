# The steps that "cmake --install" runs around each of its rules
# (cmake/install.cmake): before a rule, the directories that it is about to
# make are noted; after it, what it put where is written to the build's own
# record, each file with its SHA-256, for the uninstall target
# (misc/uninstall.cmake). An install that fails part way has thus recorded
# every rule before the one that failed. The record keeps the files of
# earlier installs from this build that this one did not put there again.
#
# CMake's install_manifest.txt will not do: cpack rewrites it with the
# paths of its package. cpack's own installs, into its staging directory,
# are not recorded, so that the record stays that of a user's installs.
#
# This file is included once, as the first step of an install; the macros
# run in the install script's own scope, whose variables they keep.

# Record format, a line for each: "SHA256 PATH" for a file, and
# "directory PATH" for a directory that an install made.

macro(tarnkey_begin_install record server)
  set(_tk_record "${record}")
  set(_tk_recording ON)
  if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
    set(_tk_recording OFF)
  endif()
  set(_tk_earlier "")
  # What earlier installs put there, but for what is gone since.
  if(_tk_recording AND EXISTS "${_tk_record}")
    file(STRINGS "${_tk_record}" _tk_lines)
    foreach(_tk_line IN LISTS _tk_lines)
      string(REGEX REPLACE "^[^ ]* " "" _tk_path "${_tk_line}")
      if(EXISTS "${_tk_path}" OR IS_SYMLINK "${_tk_path}")
        list(APPEND _tk_earlier "${_tk_line}")
      endif()
    endforeach()
  endif()
  set(_tk_files "")
  set(_tk_directories "")
  set(_tk_hashed 0)
  # The server and its editor files are a part of their own: where this
  # build has not built the server (the quick start builds the compiler
  # and tarnkey-dump alone), the rest is installed without them.
  set(_tk_chose_part OFF)
  if(NOT CMAKE_INSTALL_COMPONENT AND NOT "${server}" STREQUAL "" AND NOT EXISTS "${server}")
    message(STATUS "Not installing tarnkey-lsp and its editor files: this build has not built "
      "${server} (cmake --build with no --target builds it)")
    set(CMAKE_INSTALL_COMPONENT Unspecified)
    set(_tk_chose_part ON)
  endif()
endmacro()

# Notes the directories that an install into `destination` would make.
macro(tarnkey_note_directories destination)
  if(IS_ABSOLUTE "${destination}")
    set(_tk_directory "$ENV{DESTDIR}${destination}")
  else()
    set(_tk_directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  cmake_path(NORMAL_PATH _tk_directory)
  string(REGEX REPLACE "(.)/$" "\\1" _tk_directory "${_tk_directory}")
  while(NOT EXISTS "${_tk_directory}" AND NOT IS_SYMLINK "${_tk_directory}")
    list(FIND _tk_directories "${_tk_directory}" _tk_known)
    if(_tk_known EQUAL -1)
      list(APPEND _tk_directories "${_tk_directory}")
    endif()
    cmake_path(GET _tk_directory PARENT_PATH _tk_parent)
    if(_tk_parent STREQUAL _tk_directory)
      break()
    endif()
    set(_tk_directory "${_tk_parent}")
  endwhile()
endmacro()

# Writes the record: the files installed so far (hashing those that are new
# since the last step), the earlier installs' files that this one did not
# replace, and the directories made.
macro(tarnkey_record)
  if(_tk_recording)
    list(LENGTH CMAKE_INSTALL_MANIFEST_FILES _tk_count)
    while(_tk_hashed LESS _tk_count)
      list(GET CMAKE_INSTALL_MANIFEST_FILES ${_tk_hashed} _tk_file)
      file(SHA256 "$ENV{DESTDIR}${_tk_file}" _tk_hash)
      list(APPEND _tk_files "${_tk_hash} $ENV{DESTDIR}${_tk_file}")
      math(EXPR _tk_hashed "${_tk_hashed} + 1")
    endwhile()
    set(_tk_lines "")
    foreach(_tk_line IN LISTS _tk_earlier)
      string(REGEX REPLACE "^[^ ]* " "" _tk_path "${_tk_line}")
      set(_tk_replaced OFF)
      foreach(_tk_entry IN LISTS _tk_files _tk_directories)
        string(REGEX REPLACE "^[0-9a-f]+ " "" _tk_entry "${_tk_entry}")
        if(_tk_entry STREQUAL _tk_path)
          set(_tk_replaced ON)
          break()
        endif()
      endforeach()
      if(NOT _tk_replaced)
        string(APPEND _tk_lines "${_tk_line}\n")
      endif()
    endforeach()
    foreach(_tk_entry IN LISTS _tk_files)
      string(APPEND _tk_lines "${_tk_entry}\n")
    endforeach()
    foreach(_tk_entry IN LISTS _tk_directories)
      string(APPEND _tk_lines "directory ${_tk_entry}\n")
    endforeach()
    file(WRITE "${_tk_record}" "${_tk_lines}")
  endif()
endmacro()

# The last step: the part chosen at the start is forgotten again, so that
# CMake writes its own manifest under its usual name.
macro(tarnkey_end_install)
  tarnkey_record()
  if(_tk_chose_part)
    unset(CMAKE_INSTALL_COMPONENT)
  endif()
endmacro()
