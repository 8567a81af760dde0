# The source release: cmake --build build --target dist, which runs
# cmake -DSOURCE=. -DOUT=build -DVERSION=330 -P misc/dist.cmake. Writes
# OUT/tarnkey-VERSION.tar.gz of exactly the files that git tracks, as the
# last commit holds them (their times are the commit's, and gzip stores
# no name or time, so the same commit gives the same bytes), and then
# OUT/SHA256SUMS of it and of the packages that OUT holds. A checkout with
# changes not committed is refused: the release would not hold them.
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "dist needs git, and the git checkout of the sources")
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE}" status --porcelain --untracked-files=no
  RESULT_VARIABLE failed OUTPUT_VARIABLE changed ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "dist needs the git checkout of the sources: ${why}")
endif()
if(changed)
  message(FATAL_ERROR "the checkout has changes that are not committed; commit them first, "
    "since a release holds the committed files:\n${changed}")
endif()
set(stem tarnkey-${VERSION})
set(archive "${OUT}/${stem}.tar.gz")
# The bytes are the commit's alone, whatever the releaser's settings: every
# setting that git archive reads is given (core.autocrlf would turn line
# ends, tar.umask the modes: 644 and 755 here), no attributes but the
# tree's are read (they could name filters or line ends), and gzip takes
# no options from a GZIP variable.
set(isolated "${CMAKE_COMMAND}" -E env --unset=GZIP GIT_ATTR_NOSYSTEM=1)
execute_process(COMMAND ${isolated} "${GIT}" -C "${SOURCE}" -c core.autocrlf=false
    -c core.eol=lf -c core.attributesFile=/dev/null -c tar.umask=0022
    archive --format=tar --prefix=${stem}/ HEAD
  COMMAND ${isolated} gzip -9n
  OUTPUT_FILE "${archive}.part" RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    file(REMOVE "${archive}.part")
    message(FATAL_ERROR "git archive or gzip failed: ${results}")
  endif()
endforeach()
file(RENAME "${archive}.part" "${archive}")
message(STATUS "Wrote ${archive}")

file(GLOB packages RELATIVE "${OUT}" "${OUT}/${stem}.tar.gz" "${OUT}/tarnkey_${VERSION}_*.deb"
  "${OUT}/tarnkey-${VERSION}-windows-*.zip" "${OUT}/tarnkey-${VERSION}.vsix")
list(SORT packages)
set(sums "")
foreach(name IN LISTS packages)
  file(SHA256 "${OUT}/${name}" hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${OUT}/SHA256SUMS" "${sums}")
message(STATUS "Wrote ${OUT}/SHA256SUMS: ${packages}")
