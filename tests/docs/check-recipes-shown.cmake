# cmake -DSOURCE_DIR=... -P check-recipes-shown.cmake: docs/integration.md
# must show every recipe of examples/integration as the tests run it.
file(READ ${SOURCE_DIR}/docs/integration.md guide)
string(REPLACE "\r" "" guide "${guide}")
file(GLOB recipes ${SOURCE_DIR}/examples/integration/*)
foreach(recipe ${recipes})
  file(READ ${recipe} text)
  string(REPLACE "\r" "" text "${text}")
  string(FIND "${guide}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/integration.md does not show ${recipe} as it stands")
  endif()
  message(STATUS "shown: ${recipe}")
endforeach()
