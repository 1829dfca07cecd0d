# Writes OUTPUT, a C++ source that holds the text of every message catalogue file given in
# FILES (a |-separated list), so zuv needs no files beside it at run time.
set(out "// Generated from zuv/catalog; do not edit.\n#include \"zuv/catalog/embedded.h\"\n\n")
string(APPEND out "namespace zuv {\nconst EmbeddedCatalog kEmbeddedCatalogs[] = {\n")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file ${FILES})
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} text)
  string(APPEND out "  {\"${name}\", R\"QVCATALOG(${text})QVCATALOG\"},\n")
endforeach()
string(APPEND out "  {nullptr, nullptr},\n};\n}  // namespace zuv\n")
file(WRITE ${OUTPUT}.tmp "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
