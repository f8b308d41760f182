# layer_check_test.cmake - feeds the layer check (cmake/check_layers.cmake)
# a small tree with one include at a time and expects it refused or let
# through.
#
# Run as `cmake -DCHECK=<check_layers.cmake> -DSCRATCH=<folder> -P ...`.
# Every case is tried; the failures are listed together.
cmake_minimum_required(VERSION 3.25)

# A folder of this run's own under SCRATCH: two runs of the suite on one
# build (a repeat, a second ctest) wrote the same trees and read each
# other's half-written files.
string(TIMESTAMP started "%s%f")
string(RANDOM LENGTH 8 salt)
set(SCRATCH "${SCRATCH}/run-${started}-${salt}")

# "folder/file|include line|refused or allowed"
set(cases
  "maintab/reading_modes.cpp|#include <QString>|refused"
  "maintab/reading_modes.cpp|#include <QtCore/QString>|refused"
  "maintab/reading_modes.cpp|#include <QtWidgets>|refused"
  "maintab/reading_modes.cpp|#include <qt6/QtCore/qstring.h>|refused"
  "maintab/reading_modes.cpp|#include \"qwidget.h\"|refused"
  "maintab/reading_modes.cpp|#include \"../app/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#  include   \"../app/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include \"./../app/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include \"maintab/../app/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include \"..\\\\app\\\\reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include \"app/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include <app/reconnect.h>|refused"
  "maintab/reading_modes.cpp|#include \"../../elsewhere/reconnect.h\"|refused"
  "maintab/reading_modes.cpp|#include \"runtime/rt_ui.h\"|refused"
  "maintab/reading_modes.cpp|#include RECONNECT_HEADER|refused"
  "settings/settings_file.cpp|#include \"Sondrix_uir.h\"|refused"
  "settings/settings_file.cpp|#include \"../maintab/reading_modes.h\"|refused"
  "newpage/new_page.cpp|#include <QString>|refused"
  "maintab/reading_modes.cpp|#include \"runtime/runtime.h\"|allowed"
  "maintab/reading_modes.cpp|#include \"reading_modes.h\"|allowed"
  "maintab/reading_modes.cpp|#include \"../maintab/reading_modes.h\"|allowed"
  "maintab/reading_modes.cpp|#include \"../settings/settings_file.h\"|allowed"
  "maintab/reading_modes.cpp|#include <string>|allowed"
  "maintab/reading_modes.cpp|#include \"Sondrix_uir.h\"|allowed"
  "app/reconnect.cpp|#include \"maintab/reading_modes.h\"|allowed"
  "runtime/rt_ui.cpp|#include <QString>|allowed"
)

# The tree: a few files in the folders the cases name, each with a clean
# include, so that a refusal can only come from the case's line.
set(tree_files
  "runtime/runtime.h"
  "runtime/rt_ui.h"
  "runtime/rt_ui.cpp"
  "settings/settings_file.h"
  "settings/settings_file.cpp"
  "maintab/reading_modes.h"
  "maintab/reading_modes.cpp"
  "app/reconnect.h"
  "app/reconnect.cpp"
)

set(failures "")
set(number 0)
foreach(entry IN LISTS cases)
  math(EXPR number "${number} + 1")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  set(tree "${SCRATCH}/case${number}")
  file(REMOVE_RECURSE "${tree}")
  foreach(f IN LISTS tree_files)
    file(WRITE "${tree}/${f}" "#pragma once\n#include <string>\n")
  endforeach()
  file(APPEND "${tree}/${file}" "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "refused")
    if(result EQUAL 0)
      string(APPEND failures "  let through: ${file}: ${line}\n")
    elseif(NOT err MATCHES "${file}" AND NOT err MATCHES "newpage/")
      string(APPEND failures "  refused without naming ${file}: ${line}\n${err}\n")
    endif()
  elseif(NOT result EQUAL 0)
    string(APPEND failures "  refused: ${file}: ${line}\n${err}\n")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
if(failures)
  message(FATAL_ERROR "The layer check judged wrongly:\n${failures}")
endif()
message(STATUS "${number} cases judged as expected")
