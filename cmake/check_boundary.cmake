# The module and the host meet only in host/: the module never includes the host's code, the
# host never includes the module's, and host/ holds declarations that include nothing else.
# The host's statement dump may read statement_names.h, the names the grammar gives its node
# flags and slots. Run as: cmake -DROOT=<source tree> -P check_boundary.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(module_dirs frame numeric levels design analysis report)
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

set(module_files 0)
foreach(dir ${module_dirs})
  if(IS_DIRECTORY ${ROOT}/${dir})
    scan(${dir} "^zuv/" n)
    math(EXPR module_files "${module_files} + ${n}")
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
message(STATUS "boundary kept: ${module_files} module, ${host_files} host and ${boundary_files} boundary files")
