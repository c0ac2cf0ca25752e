# cmake -DTREE=<build tree> -DLIST=<file> [-DSKIP=<regex>] -P UnbuiltSources.cmake
# Writes to LIST, one a line, the compile commands of the tree (its compile_commands.json) whose
# object file its last build left unbuilt, each turned into a syntax-only pass: "cd DIR && COMMAND
# -fsyntax-only". So a tree that builds a part of the project (the thread-sanitized one builds the
# threaded tests) still has its compiler read the other sources, at a fraction of building them.
# An object file whose path (within the tree) matches SKIP is left out.
if(NOT TREE OR NOT LIST)
  message(FATAL_ERROR "usage: cmake -DTREE=<build tree> -DLIST=<file> [-DSKIP=<regex>] -P UnbuiltSources.cmake")
endif()
file(READ "${TREE}/compile_commands.json" database)
string(JSON count LENGTH "${database}")
set(lines "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON directory GET "${database}" ${i} directory)
  string(JSON command GET "${database}" ${i} command)
  if(NOT command MATCHES " -o ([^ ]+) ")
    message(FATAL_ERROR "no object file in: ${command}")
  endif()
  set(object "${CMAKE_MATCH_1}")
  if(SKIP AND object MATCHES "${SKIP}")
    continue()
  endif()
  if(NOT EXISTS "${directory}/${object}")
    string(APPEND lines "cd \"${directory}\" && ${command} -fsyntax-only\n")
  endif()
endforeach()
file(WRITE "${LIST}" "${lines}")
