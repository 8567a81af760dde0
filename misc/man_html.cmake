# Renders a manual page as HTML for the Windows package, with CRLF line
# ends: cmake -DMANDOC=... -DPAGE=page.1 -DHTML=page.1.html -P man_html.cmake.
# References to the other pages, such as tarnkey(5), become links to their
# HTML files beside it; a small style sheet keeps headings and the anchors
# of list items from looking like links, and the page readable.
execute_process(COMMAND ${MANDOC} -T html -O man=%N.%S.html ${PAGE}
  OUTPUT_VARIABLE html RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mandoc failed on ${PAGE}")
endif()
string(REGEX REPLACE "<b>(tarnkey|tarnkey-dump)</b>\\(([15])\\)"
  "<a class=\"Xr\" href=\"\\1.\\2.html\"><b>\\1</b>(\\2)</a>" html "${html}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/man_html.css style)
string(REPLACE "</head>" "<style>\n${style}</style>\n</head>" html "${html}")
string(REPLACE "\n" "\r\n" html "${html}")
file(WRITE ${HTML} "${html}")
