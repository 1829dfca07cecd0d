# The module and the host meet only in host/: the module never includes the host's code, the
# host never includes the module's, and host/ holds declarations that include nothing else.
# The host's statement dump may read statement_names.h, the names the grammar gives its node
# flags and slots. Inside the module includes go only downward through its layers (below).
# Run as: cmake -DROOT=<source tree> -P check_boundary.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(module_dirs frame analysis report state design levels numeric base)

# The module's layers from the top. A file may include its own folder, the other folders of
# its layer's folder and the layers below; the folders of one layer (analysis, report) do not
# include each other. A subfolder listed here is a layer of its own: design/record/ holds the
# records the levelization fills, so it sits below levels/ while the rest of design/ is above.
set(layers "frame" "analysis report" "state" "design" "levels" "design/record" "numeric" "base" "host")
# Folders whose units take the records they read and write, never the whole procedure state;
# but the phase table, whose entries the BY-group loop calls with the state.
set(records_only_dirs "report" "analysis")
set(whole_state "state/state.h")
set(whole_state_allowed "analysis/phases.h")
string(JOIN "|" module_alternatives ${module_dirs})
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")

set(violations "")
# Appends every include of a file under ROOT/dir that matches `forbidden`; counts the files.
function(scan dir forbidden count_var)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.def)
  list(LENGTH files n)
  set(${count_var} ${n} PARENT_SCOPE)
  set(found "${violations}")
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "${include_line}")
    file(RELATIVE_PATH relative ${ROOT} ${file})
    foreach(line ${lines})
      string(REGEX REPLACE "${include_line}.*" "\\1" included "${line}")
      if(included MATCHES "${forbidden}")
        string(APPEND found "  ${relative} includes ${included}\n")
      endif()
    endforeach()
  endforeach()
  set(violations "${found}" PARENT_SCOPE)
endfunction()

# The layer (index from the top) and the layer folder of a path; -1 outside every layer.
function(layer_of path index_var folder_var)
  set(best -1)
  set(best_folder "")
  set(i 0)
  foreach(layer ${layers})
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder ${folders})
      string(FIND "${path}" "${folder}/" at)
      string(LENGTH "${folder}" n)
      string(LENGTH "${best_folder}" best_n)
      if(at EQUAL 0 AND n GREATER best_n)
        set(best ${i})
        set(best_folder ${folder})
      endif()
    endforeach()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${index_var} ${best} PARENT_SCOPE)
  set(${folder_var} "${best_folder}" PARENT_SCOPE)
endfunction()

set(layer_violations "")
# Appends every include of a module file under ROOT/dir that goes up a layer or across to
# another folder of its layer, and in a records-only folder every include of the whole state.
function(scan_layers dir)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  set(found "${layer_violations}")
  list(FIND records_only_dirs "${dir}" records_only)
  foreach(file ${files})
    file(RELATIVE_PATH relative ${ROOT} ${file})
    list(FIND whole_state_allowed "${relative}" allowed)
    layer_of("${relative}" from from_folder)
    file(STRINGS ${file} lines REGEX "${include_line}")
    foreach(line ${lines})
      string(REGEX REPLACE "${include_line}.*" "\\1" included "${line}")
      layer_of("${included}" to to_folder)
      if(to GREATER_EQUAL 0 AND (to LESS from OR (to EQUAL from AND NOT to_folder STREQUAL from_folder)))
        string(APPEND found "  ${relative} includes ${included}\n")
      elseif(records_only GREATER_EQUAL 0 AND allowed LESS 0 AND included STREQUAL whole_state)
        string(APPEND found "  ${relative} includes ${included}, where only the records it uses belong\n")
      endif()
    endforeach()
  endforeach()
  set(layer_violations "${found}" PARENT_SCOPE)
endfunction()

set(module_files 0)
foreach(dir ${module_dirs})
  if(IS_DIRECTORY ${ROOT}/${dir})
    scan(${dir} "^zuv/" n)
    math(EXPR module_files "${module_files} + ${n}")
    scan_layers(${dir})
  endif()
endforeach()
scan(zuv "^(${module_alternatives})/|^grammar_tables" host_files)
# host/ includes nothing of either side, generated headers neither.
scan(host "^(zuv|${module_alternatives})/|^(statement_names|grammar_tables)\\.h$" boundary_files)

if(module_files EQUAL 0 OR host_files EQUAL 0 OR boundary_files EQUAL 0)
  message(FATAL_ERROR "no sources found below ${ROOT}: module ${module_files}, host ${host_files}, host/ ${boundary_files}")
endif()
if(violations)
  message(FATAL_ERROR "includes across the boundary:\n${violations}")
endif()
if(layer_violations)
  string(REPLACE ";" " > " order "${layers}")
  message(FATAL_ERROR "includes against the layers (${order}):\n${layer_violations}")
endif()
message(STATUS "boundary and layers kept: ${module_files} module, ${host_files} host and ${boundary_files} boundary files")
