# check_layers.cmake - refuses an include that reaches up the layers.
#
# Run as `cmake -DSOURCE_DIR=<top> -P check_layers.cmake`. Each application
# folder may include its own headers, the folders listed for it below and,
# from msgbox/ up, the generated resource headers ("<File>_uir.h", which
# have no folder). Anything else fails the build with the file and line.
cmake_minimum_required(VERSION 3.25)
set(layers
  "runtime:runtime"
  "settings:runtime"
  "datetime:runtime"
  "devlink:runtime settings datetime"
  "numbers:runtime"
  "records:runtime"
  "msgbox:runtime"
  "appstate:runtime settings datetime devlink"
  "graph:runtime settings datetime devlink numbers records msgbox appstate"
  "calibration:runtime settings datetime devlink numbers records msgbox appstate"
  "readings:runtime settings datetime devlink numbers records msgbox appstate graph calibration"
  "maintab:runtime settings datetime devlink numbers records msgbox appstate graph calibration readings"
  "app:runtime settings datetime devlink numbers records msgbox appstate graph calibration readings maintab"
)
set(generated_allowed msgbox appstate graph calibration readings maintab app)

set(failures "")
foreach(entry ${layers})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(LENGTH parts n)
  set(allowed ${folder})
  if(n GREATER 1)
    list(GET parts 1 below)
    string(REPLACE " " ";" below "${below}")
    list(APPEND allowed ${below})
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "^([A-Za-z0-9_]+)/")
        set(target_folder ${CMAKE_MATCH_1})
        list(FIND allowed ${target_folder} found)
        if(found LESS 0)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
          string(APPEND failures "  ${rel}: \"${header}\" (${folder}/ may include: ${allowed})\n")
        endif()
      elseif(header MATCHES "_uir\\.h$")
        list(FIND generated_allowed ${folder} found)
        if(found LESS 0)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
          string(APPEND failures "  ${rel}: \"${header}\" (resource constants start at msgbox/)\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "An include reaches up the layers:\n${failures}")
endif()
