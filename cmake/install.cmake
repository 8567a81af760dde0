# What an install puts where: on Windows, a folder that the zip holds; on
# other systems, the Unix layout. Also the record of an install, which the
# uninstall target takes away again, and the source release (dist).

# An install gives every directory the same modes, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every rule of the install goes through tarnkey_install, which takes the
# arguments of install() and records what the rule did as soon as it is
# done (misc/install_record.cmake): the directories that it made, and its
# files with their checksums. The first step begins the record, and learns
# whether this build has built the server, whose files are the part
# "server" (installed only where it is built).
if(TARGET tarnkey-lsp)
  set(tarnkey_server_binary "$<TARGET_FILE:tarnkey-lsp>")
else()
  set(tarnkey_server_binary "")
endif()
set(TARNKEY_INSTALL_RECORD ${PROJECT_BINARY_DIR}/installed-files.txt)
# A build that could not have the server, where no one said to go without
# it: a package of it would lack the server unseen, so an install into a
# DESTDIR (a package's staging, cpack's too) fails; a user's own install
# goes on with a warning.
if(NOT TARGET tarnkey-lsp AND TARNKEY_SERVER_WANTED STREQUAL "AUTO")
  install(CODE "if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    set(tk_level WARNING)
  else()
    set(tk_level FATAL_ERROR)
  endif()
  message(\${tk_level} \"This build has no tarnkey-lsp, since nlohmann-json was not found when \"
    \"it was configured: install nlohmann-json (Debian: nlohmann-json3-dev) and configure again, \"
    \"or configure with -DTARNKEY_SERVER=OFF to install or package without the server\")")
endif()
install(SCRIPT misc/install_record.cmake)
install(CODE "tarnkey_begin_install(\"${TARNKEY_INSTALL_RECORD}\" \"${tarnkey_server_binary}\")")
function(tarnkey_install)
  cmake_parse_arguments(PARSE_ARGV 0 rule "" "DESTINATION;COMPONENT" "")
  set(part)
  if(rule_COMPONENT)
    set(part COMPONENT ${rule_COMPONENT})
  endif()
  install(CODE "if(COMMAND tarnkey_note_directories)
  tarnkey_note_directories(\"${rule_DESTINATION}\")
endif()" ${part})
  install(${ARGN})
  install(CODE "if(COMMAND tarnkey_record)
  tarnkey_record()
endif()" ${part})
endfunction()

# Installation. On Windows, a folder of its own, which the zip holds: the
# programs, the example source, the README and the licence, and the manual
# in HTML, since Windows has no man. Elsewhere the Unix layout: the
# programs, their manual, the example source, the editor and shell files.
if(WIN32)
  tarnkey_install(TARGETS ${TARNKEY_PROGRAMS} RUNTIME DESTINATION .)
  # Every text file of the folder has the line ends of Windows.
  foreach(text misc/windows/README.txt LICENSE examples/tarnkey.ini)
    get_filename_component(name ${text} NAME)
    file(READ ${text} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows-text/${name} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${text})
    tarnkey_install(FILES ${PROJECT_BINARY_DIR}/windows-text/${name} DESTINATION .)
  endforeach()
  find_program(TARNKEY_MANDOC mandoc)
  if(TARNKEY_MANDOC)
    set(pages)
    foreach(page ${TARNKEY_MAN_PAGES})
      add_custom_command(OUTPUT ${page}.html
        COMMAND ${CMAKE_COMMAND} -DMANDOC=${TARNKEY_MANDOC} -DPAGE=${PROJECT_BINARY_DIR}/man/${page}
          -DHTML=${PROJECT_BINARY_DIR}/${page}.html -P ${PROJECT_SOURCE_DIR}/misc/man_html.cmake
        DEPENDS ${PROJECT_BINARY_DIR}/man/${page} misc/man_html.cmake misc/man_html.css)
      list(APPEND pages ${PROJECT_BINARY_DIR}/${page}.html)
    endforeach()
    string(REPLACE ";" "," page_names "${TARNKEY_MAN_PAGES}")
    add_custom_command(OUTPUT index.html
      COMMAND ${CMAKE_COMMAND} -DINDEX=${PROJECT_BINARY_DIR}/index.html
        -DPAGES=${page_names} -DSOURCES=${PROJECT_BINARY_DIR}/man
        -P ${PROJECT_SOURCE_DIR}/misc/man_index.cmake
      DEPENDS misc/man_index.cmake misc/man_html.css)
    list(APPEND pages ${PROJECT_BINARY_DIR}/index.html)
    add_custom_target(manual_html ALL DEPENDS ${pages})
    tarnkey_install(FILES ${pages} DESTINATION doc)
  else()
    message(WARNING "mandoc not found: the Windows package will have no manual in HTML")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarnkey-${PROJECT_VERSION}-windows-x86_64)
else()
  include(GNUInstallDirs)
  tarnkey_install(TARGETS tarnkey tarnkey-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tarnkey_install(FILES ${PROJECT_BINARY_DIR}/man/tarnkey.1 ${PROJECT_BINARY_DIR}/man/tarnkey-dump.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  tarnkey_install(FILES ${PROJECT_BINARY_DIR}/man/tarnkey.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
  tarnkey_install(FILES README.md misc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  tarnkey_install(FILES examples/tarnkey.ini DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  tarnkey_install(FILES misc/vim/syntax/tarnkey.vim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
  foreach(kind ftdetect ftplugin compiler)
    tarnkey_install(FILES misc/vim/${kind}/tarnkey.vim
      DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/${kind})
  endforeach()
  # Neovim reads the Vim files too, from its own directory, and starts the
  # language server with its Lua plugin; Emacs has its mode.
  if(TARGET tarnkey-lsp)
    tarnkey_install(TARGETS tarnkey-lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      COMPONENT server)
    tarnkey_install(FILES ${PROJECT_BINARY_DIR}/man/tarnkey-lsp.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
    foreach(kind syntax ftdetect ftplugin compiler)
      tarnkey_install(FILES misc/vim/${kind}/tarnkey.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/${kind} COMPONENT server)
    endforeach()
    tarnkey_install(FILES misc/nvim/ftplugin/tarnkey.lua
      DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/ftplugin COMPONENT server)
    tarnkey_install(FILES misc/emacs/tarnkey-mode.el
      DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp COMPONENT server)
  endif()
  tarnkey_install(FILES misc/bash/tarnkey
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  tarnkey_install(FILES misc/bash/tarnkey RENAME tarnkey-dump
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  tarnkey_install(FILES misc/zsh/_tarnkey DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  # One changelog, NEWS.md as Debian writes a changelog; a distribution's
  # package adds its own beside it (changelog.Debian).
  tarnkey_install(FILES ${PROJECT_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The last step of an install. What it recorded, the uninstall target
# takes away again (but for files changed since, or that a package owns).
install(CODE "if(COMMAND tarnkey_end_install)
  tarnkey_end_install()
endif()")
# The VS Code extension, tarnkey-VERSION.vsix, packed from misc/vscode with
# the language client from npm (misc/vscode/package.sh): a target of its
# own, which needs npm and its registry, and is the same from every build.
find_program(TARNKEY_NPM npm)
if(TARNKEY_NPM)
  add_custom_target(vscode_extension
    COMMAND ${PROJECT_SOURCE_DIR}/misc/vscode/package.sh ${PROJECT_SOURCE_DIR}
      ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${TARNKEY_SOURCE_DATE_EPOCH}
    VERBATIM)
else()
  message(STATUS "npm not found: no target vscode_extension, which packs the VS Code extension")
endif()
# The source release and the sums of the release files (misc/dist.cmake).
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${PROJECT_BINARY_DIR}
    -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/misc/dist.cmake
  VERBATIM)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DRECORD=${TARNKEY_INSTALL_RECORD}
    -P ${PROJECT_SOURCE_DIR}/misc/uninstall.cmake)
