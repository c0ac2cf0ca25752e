# Read by ctest (through the include file miravel_add_suites writes): lists the test suites of
# a GoogleTest program and registers each suite as one ctest test, named <program>:<suite>,
# that runs the suite's cases in one process (--gtest_filter=<suite>.*). A run in which any case
# skipped and none failed is not run in ctest's summary, never passed: a skip says something the
# run was to cover went unchecked. The cases that passed beside it are named in its output.

# GoogleTest's list of skipped cases at the end of a run: it comes before the list of failed
# ones, and nothing follows it where nothing failed. Anything after it (a failure, a sanitizer's
# report at exit) leaves the exit code to judge, since ctest takes a matched skip over it. Real
# line ends: the pattern goes into the written file as it is.
set(_MIRAVEL_SKIPPED
  "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+$")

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
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]"
      " SKIP_REGULAR_EXPRESSION [==[${_MIRAVEL_SKIPPED}]==]")
    if(labels)
      string(APPEND script " LABELS [==[${labels}]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${tests_file}" "${script}")
endfunction()
