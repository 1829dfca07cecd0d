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
# A subfolder not listed is part of its folder's layer: analysis/match/ is analysis/.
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

# The layer (index from the top in the list named by order_var) and the layer folder of a
# path; -1 outside every layer.
function(layer_of order_var path index_var folder_var)
  set(best -1)
  set(best_folder "")
  set(i 0)
  foreach(layer ${${order_var}})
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
    layer_of(layers "${relative}" from from_folder)
    file(STRINGS ${file} lines REGEX "${include_line}")
    foreach(line ${lines})
      string(REGEX REPLACE "${include_line}.*" "\\1" included "${line}")
      layer_of(layers "${included}" to to_folder)
      if(to GREATER_EQUAL 0 AND (to LESS from OR (to EQUAL from AND NOT to_folder STREQUAL from_folder)))
        string(APPEND found "  ${relative} includes ${included}\n")
      elseif(records_only GREATER_EQUAL 0 AND allowed LESS 0 AND included STREQUAL whole_state)
        string(APPEND found "  ${relative} includes ${included}, where only the records it uses belong\n")
      endif()
    endforeach()
  endforeach()
  set(layer_violations "${found}" PARENT_SCOPE)
endfunction()

# The host's folders from the top (zuv/README.md): a file of zuv/ may include its own folder
# and the folders of the layers below; the folders of one layer do not include each other.
set(host_layers "cli" "parse" "graphics" "output" "sort" "files matrix" "kernel" "flow threads" "ext" "data" "runtime" "catalog")
# The includes that run up, each "FILE includes HEADER" as the check names it, with its reason.
set(host_upward_includes
  # The host record holds the kernel object, whose pools and modules are the host's.
  "zuv/runtime/host.h includes zuv/kernel/kernel.h"
  # The host's pools and arenas keep within the kernel's memory limits and reserve, which end
  # a step that runs out of memory through the host.
  "zuv/runtime/allocator_arenas.cpp includes zuv/kernel/memory_limit.h"
  "zuv/runtime/host.cpp includes zuv/kernel/memory_reserve.h"
  "zuv/runtime/pool.cpp includes zuv/kernel/memory_limit.h"
  "zuv/runtime/pool.cpp includes zuv/kernel/memory_reserve.h"
  "zuv/runtime/svc_core.cpp includes zuv/kernel/memory_limit.h"
  # A failure on a worker thread goes to the worker's handlers, not to the end of the step.
  "zuv/runtime/host.cpp includes zuv/threads/worker.h"
  "zuv/runtime/interrupts.cpp includes zuv/threads/worker.h"
  # The kernel answers a lookup on a worker thread with that worker's host object.
  "zuv/threads/worker.cpp includes zuv/kernel/kernel.h"
  # Names are compared as data's names are, without regard to letter case.
  "zuv/runtime/interrupts.cpp includes zuv/data/names.h"
  "zuv/runtime/session.cpp includes zuv/data/names.h"
  "zuv/runtime/svc_core.cpp includes zuv/data/names.h"
  # The message service says what a status word of each facility means.
  "zuv/runtime/svc_messages.cpp includes zuv/data/status.h"
  "zuv/runtime/svc_messages.cpp includes zuv/output/status_meaning.h"
  # The data-set family gives the output the current BY group's values that head it.
  "zuv/data/svc_data.cpp includes zuv/output/by_values.h"
  "zuv/data/svc_data.cpp includes zuv/output/delivery.h")
set(host_layer_paths "")
foreach(layer ${host_layers})
  string(REGEX REPLACE "([a-z]+)" "zuv/\\1" layer "${layer}")
  list(APPEND host_layer_paths "${layer}")
endforeach()

set(host_layer_violations "")
# Appends every include of a host file that goes up a layer or across to another folder of its
# layer and is not one of the named upward includes.
function(scan_host_layers)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${ROOT}/zuv/*.cpp ${ROOT}/zuv/*.h)
  set(found "")
  foreach(file ${files})
    file(RELATIVE_PATH relative ${ROOT} ${file})
    layer_of(host_layer_paths "${relative}" from from_folder)
    file(STRINGS ${file} lines REGEX "${include_line}")
    foreach(line ${lines})
      string(REGEX REPLACE "${include_line}.*" "\\1" included "${line}")
      layer_of(host_layer_paths "${included}" to to_folder)
      set(arrow "${relative} includes ${included}")
      list(FIND host_upward_includes "${arrow}" named)
      if(named LESS 0 AND to GREATER_EQUAL 0 AND (to LESS from OR (to EQUAL from AND NOT to_folder STREQUAL from_folder)))
        string(APPEND found "  ${arrow}\n")
      endif()
    endforeach()
  endforeach()
  set(host_layer_violations "${found}" PARENT_SCOPE)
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
scan_host_layers()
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
if(host_layer_violations)
  string(REPLACE ";" " > " order "${host_layers}")
  message(FATAL_ERROR "host includes against its layers (${order}):\n${host_layer_violations}")
endif()
message(STATUS "boundary, layers and host layers kept: ${module_files} module, ${host_files} host and ${boundary_files} boundary files")
