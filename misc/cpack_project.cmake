# Read by cpack before it makes a package: the times in the package are
# the release's, from NEWS.md, unless SOURCE_DATE_EPOCH is set, so that
# two builds of one source give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TARNKEY_SOURCE_DATE_EPOCH}")
endif()
# A zip holds local times: the release's time reads the same in every time
# zone when it is taken as UTC.
set(ENV{TZ} "UTC0")
