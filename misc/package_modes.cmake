# Run by CPack after it has made a package, so that two builds give the
# same bytes.
#
# A zip's members follow the order in which the file system that built it
# lists a directory, and carry the files' access and change times: the zip
# is made again from the same staged files by misc/sorted_zip.py, in the
# order of their names, with the release's time and the staged modes alone
# (the directories are made by unzipping, and hold no member of their own).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(top "${package}" NAME_WLE)
  get_filename_component(staged "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  if(NOT IS_DIRECTORY "${staged}/${top}")
    message(FATAL_ERROR "${package}: its staged files are not in ${staged}/${top}")
  endif()
  find_program(PYTHON3 python3)
  if(NOT PYTHON3)
    message(FATAL_ERROR "${package}: python3 is needed to make the zip in a fixed order")
  endif()
  # The release's time, as cpack gives it (misc/cpack_project.cmake).
  string(TIMESTAMP when "%Y;%m;%d;%H;%M;%S" UTC)
  get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
  execute_process(COMMAND "${PYTHON3}" "${here}/sorted_zip.py" "${package}.part" "${staged}"
      "${top}" ${when} RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${package}.part")
    message(FATAL_ERROR "${package}: the zip could not be made again in order: ${failed}")
  endif()
  file(RENAME "${package}.part" "${package}")
endforeach()

# A .deb is an ar archive whose members carry the mode of the files that
# cpack wrote them from, which follows the umask. Each member's mode is set
# to 644, as dpkg-deb writes it. dd writes the eight bytes of each mode in
# place.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  set(offset 8)  # after "!<arch>\n"
  while(offset LESS size)
    # A member's header: name 16, time 12, owner 6, group 6, mode 8,
    # size 10, and "`\n".
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND printf "100644  "
      COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      RESULTS_VARIABLE results)
    if(NOT results STREQUAL "0;0")
      message(FATAL_ERROR "${package}: the mode of a member could not be written: ${results}")
    endif()
    # Members start at even offsets.
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
