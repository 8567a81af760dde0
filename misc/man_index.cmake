# Writes the index of the manual pages of the Windows package, with CRLF
# line ends: cmake -DINDEX=index.html -DPAGES=tarnkey.1,... -DSOURCES=dir
# -P man_index.cmake. Each page is listed with the line that names it.
string(REPLACE "," ";" PAGES "${PAGES}")
set(items "")
foreach(page ${PAGES})
  file(STRINGS ${SOURCES}/${page} name_line REGEX "^[a-z].* \\\\- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.* \\\\- " "" what "${name_line}")
  string(REGEX REPLACE "^([^.]+)\\.([0-9])$" "\\1(\\2)" title "${page}")
  string(APPEND items "  <li><a href=\"${page}.html\">${title}</a>: ${what}</li>\n")
endforeach()
file(READ ${CMAKE_CURRENT_LIST_DIR}/man_html.css style)
set(html "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>tarnkey manual</title>
<style>
${style}</style>
</head>
<body>
<h1 class=\"Sh\">tarnkey manual</h1>
<ul>
${items}</ul>
</body>
</html>
")
string(REPLACE "\n" "\r\n" html "${html}")
file(WRITE ${INDEX} "${html}")
