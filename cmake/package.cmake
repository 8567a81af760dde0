# The packages: a Debian package, or on Windows a zip, made by CPack from
# the install, with the same bytes from every build.
set(CPACK_PACKAGE_NAME tarnkey)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARNKEY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler for the key bindings of a terminal pager")
# CPack indents each line of the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tarnkey checks a plain-text key binding source, reports every error with
its line number, and writes the compact binary key file that the pager
reads. tarnkey-dump prints a key file back as source text.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)
# The package depends on the libraries that its programs load, as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/misc/package.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/misc/package_modes.cmake)
# The packages' times are the release's (misc/cpack_project.cmake), and
# their directories have the same modes whatever the umask.
set(CPACK_TARNKEY_SOURCE_DATE_EPOCH ${TARNKEY_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/misc/cpack_project.cmake)
include(CPack)
