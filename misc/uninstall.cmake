# Removes what "cmake --install" installed from a build, by the list of
# files that it wrote there: cmake --build build --target uninstall, which
# runs cmake -DMANIFEST=build/install_manifest.txt -P misc/uninstall.cmake.
# DESTDIR is honoured as by the install. Directories are left.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} is missing: nothing was installed from this build")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
endforeach()
