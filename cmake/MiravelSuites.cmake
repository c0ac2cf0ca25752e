# Read by ctest (through the include file miravel_add_suites writes): lists the test suites of
# a GoogleTest program and registers each suite as one ctest test, named <program>:<suite>,
# that runs the suite's cases in one process (--gtest_filter=<suite>.*). Skipped cases show in
# the suite's output; the suite itself passes.

function(miravel_write_suites program tests_file working_dir labels)
  execute_process(
    COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${working_dir}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${listing}")
  endif()
  # Suite lines end in '.', case lines are indented; comments after '#' name type and value
  # parameters and may hold any character, so they go first.
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REGEX MATCHALL "(^|\n)[^ \n]+\\.[ ]*(\n|$)" suite_lines "${listing}")
  get_filename_component(program_name "${program}" NAME)
  set(script "")
  foreach(line IN LISTS suite_lines)
    string(STRIP "${line}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    set(name "${program_name}:${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]")
    if(labels)
      string(APPEND script " LABELS [==[${labels}]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${tests_file}" "${script}")
endfunction()
