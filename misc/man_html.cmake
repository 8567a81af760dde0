# Renders a manual page as HTML, for the Windows package: cmake -DMANDOC=...
# -DPAGE=page.1 -DHTML=page.1.html -P man_html.cmake. References to the
# other pages become links to their HTML files beside it.
execute_process(COMMAND ${MANDOC} -T html -O man=%N.%S.html ${PAGE}
  OUTPUT_FILE ${HTML} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mandoc failed on ${PAGE}")
endif()
