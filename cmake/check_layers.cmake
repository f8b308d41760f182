# check_layers.cmake - refuses an include that reaches up the layers, and
# Qt in an application folder.
#
# Run as `cmake -DSOURCE_DIR=<top> -P check_layers.cmake`. Each folder
# below may include its own headers, the folders listed for it and, from
# msgbox/ up, the generated resource headers ("<File>_uir.h", which have
# no folder). Of the run time an application folder sees runtime.h alone,
# the one header without Qt; only runtime/ includes Qt. An include is
# judged by the file it names, however it is spelled: quoted or in angle
# brackets, with "..", "./" or backslashes, from the file's own folder or
# from the top. An include whose name is a macro cannot be judged and is
# refused. Anything else fails the build with the file and line.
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
# What the application may include of runtime/.
set(runtime_public runtime/runtime.h)

get_filename_component(top "${SOURCE_DIR}" ABSOLUTE)
set(failures "")

# The folders that are no layer of the program: the simulated sensor, the
# tests, benchmarks and fuzz targets (which may include Qt and any layer),
# and what holds no code of the program. Any other folder with sources
# must be a layer, so that a new folder cannot escape the check.
set(not_layers sim tests bench fuzz resources packaging scripts cmake docs)

# refuse(<source> <header> <why>)
macro(refuse source header why)
  file(RELATIVE_PATH rel "${top}" "${source}")
  string(APPEND failures "  ${rel}: ${header} (${why})\n")
endmacro()

# A Qt header by its name: <QString>, <QtCore/qstring.h>, <QtWidgets>,
# "qwidget.h". Asked only of a name that is no file of the tree.
function(is_qt_header name out)
  string(REPLACE "\\" "/" name "${name}")
  get_filename_component(base "${name}" NAME)
  if(name MATCHES "(^|/)Qt[A-Za-z]*/" OR base MATCHES "^Qt?[A-Z][A-Za-z0-9]*(\\.h)?$"
     OR base MATCHES "^Qt[A-Za-z]*$" OR base MATCHES "^q[a-z0-9_]+\\.h$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The files of the tree an include can name, relative to the top: beside
# the including file (a quoted name, as the compiler looks first) and from
# the top, which is on every include path. The compiler takes the first
# that exists, but another include path (the generated headers' folder
# inside a build tree) could come first for a name with "..", so every one
# that exists is judged. A path that leaves the tree starts with "../".
function(resolve_include source name quoted out)
  string(REPLACE "\\" "/" name "${name}")
  get_filename_component(dir "${source}" DIRECTORY)
  set(candidates "")
  if(IS_ABSOLUTE "${name}")
    list(APPEND candidates "${name}")
  else()
    if(quoted)
      list(APPEND candidates "${dir}/${name}")
    endif()
    list(APPEND candidates "${top}/${name}")
  endif()
  set(found "")
  foreach(candidate ${candidates})
    get_filename_component(path "${candidate}" ABSOLUTE)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      file(RELATIVE_PATH rel "${top}" "${path}")
      list(APPEND found "${rel}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(layer_folders "")
foreach(entry ${layers})
  string(REGEX REPLACE ":.*" "" folder "${entry}")
  list(APPEND layer_folders ${folder})
endforeach()
file(GLOB top_entries RELATIVE "${top}" "${top}/*")
foreach(name ${top_entries})
  if(NOT IS_DIRECTORY "${top}/${name}" OR name MATCHES "^(\\.|build)")
    continue()
  endif()
  list(FIND layer_folders ${name} layer)
  list(FIND not_layers ${name} exempt)
  if(layer LESS 0 AND exempt LESS 0)
    file(GLOB_RECURSE stray "${top}/${name}/*.h" "${top}/${name}/*.hpp" "${top}/${name}/*.cpp"
         "${top}/${name}/*.cc")
    if(stray)
      string(APPEND failures "  ${name}/: sources in a folder that is no layer (add it to the layers)\n")
    endif()
  endif()
endforeach()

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
  file(GLOB_RECURSE sources "${top}/${folder}/*.h" "${top}/${folder}/*.hpp"
       "${top}/${folder}/*.cpp" "${top}/${folder}/*.cc" "${top}/${folder}/*.inc")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
        set(quoted TRUE)
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        set(quoted FALSE)
      else()
        refuse("${source}" "${line}" "an include must name its file")
        continue()
      endif()

      resolve_include("${source}" "${header}" ${quoted} targets)
      string(REPLACE "\\" "/" spelled "${header}")
      if(targets STREQUAL "")
        is_qt_header("${header}" qt)
        if(qt AND NOT folder STREQUAL "runtime")
          refuse("${source}" "${header}" "Qt is included only under runtime/")
        elseif(spelled MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${spelled}")
          refuse("${source}" "${header}" "names no file of the tree by a path")
        elseif(header MATCHES "_uir\\.h$")
          list(FIND generated_allowed ${folder} found)
          if(found LESS 0)
            refuse("${source}" "${header}" "resource constants start at msgbox/")
          endif()
        endif()
        continue()
      endif()
      foreach(target ${targets})
        string(REGEX REPLACE "/.*" "" target_folder "${target}")
        if(target MATCHES "^\\.\\./")
          refuse("${source}" "${header}" "reaches out of the tree")
        elseif(target_folder STREQUAL target)
          refuse("${source}" "${header}" "names ${target}, which belongs to no layer")
        else()
          list(FIND allowed ${target_folder} found)
          if(found LESS 0)
            refuse("${source}" "${header}" "names ${target}; ${folder}/ may include: ${allowed}")
          elseif(target_folder STREQUAL "runtime" AND NOT folder STREQUAL "runtime")
            list(FIND runtime_public ${target} public)
            if(public LESS 0)
              refuse("${source}" "${header}"
                     "names ${target}; of runtime/ the application includes runtime.h alone")
            endif()
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "An include reaches up the layers:\n${failures}")
endif()
