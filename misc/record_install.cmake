# The last step of "cmake --install": writes the build's own list of what
# this install put where, each file with its SHA-256, for the uninstall
# target (misc/uninstall.cmake). CMake's install_manifest.txt will not do:
# cpack rewrites it with the paths of its package. cpack's own installs,
# into its staging directory, are not recorded, so that the list stays
# that of the last install a user made.
if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
  return()
endif()
set(lines "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "$ENV{DESTDIR}${file}" hash)
  string(APPEND lines "${hash} $ENV{DESTDIR}${file}\n")
endforeach()
file(WRITE "${TARNKEY_INSTALL_RECORD}" "${lines}")
