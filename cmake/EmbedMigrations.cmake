# Writes a C++ source holding every migrations/*.sql file as a string, keyed by its file name.
# Called at build time: cmake -DOUTPUT=... -DSOURCE_DIR=... -P EmbedMigrations.cmake
file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.sql)
list(SORT files)
set(body "// Generated from migrations/*.sql; do not edit.\n#include <string_view>\n#include <utility>\n#include <vector>\n\nnamespace tavrel::database {\n\nconst std::vector<std::pair<std::string_view, std::string_view>>& migration_files() {\n  static const std::vector<std::pair<std::string_view, std::string_view>> files = {\n")
foreach(f IN LISTS files)
  file(READ ${SOURCE_DIR}/${f} content HEX)
  string(LENGTH "${content}" hex_length)
  set(escaped "")
  if(hex_length GREATER 0)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${content}")
  endif()
  # Split the literal so no single string exceeds compiler limits.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){2000})" "\\1\"\n\"" escaped "${escaped}")
  string(APPEND body "    {\"${f}\", std::string_view(\"${escaped}\", ${hex_length} / 2)},\n")
endforeach()
string(APPEND body "  };\n  return files;\n}\n\n}  // namespace tavrel::database\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
