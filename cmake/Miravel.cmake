# Build conventions shared by every module: warnings, sanitizers, test registration.

find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# lld links the large sanitized test programs in about half the time of the default linker. It
# links on one thread: the build runs a link or a compile on every core already, and lld's own
# threads there only add their hand-overs (a third more CPU for each link, no sooner done).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MIRAVEL_HAS_LLD)
if(MIRAVEL_HAS_LLD)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()
# Sanitized builds stay usable in speed: optimise lightly (-Og runs close to -O1, and under ASan
# and UBSan compiles in about a quarter less time), keep frames for reports; line tables are all
# the reports need, and full debug info would slow the build by a fifth.
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g1 -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_DEBUG "-Og -g1 -fno-omit-frame-pointer")

add_compile_options(-Wall -Wextra)
# GCC collects its own garbage from a heap of 4 MB up, which costs a tenth of a sanitized build's
# compile time. Collecting only past 1 GB takes that tenth off; a compile of a batch then peaks at
# about 1.2 GB instead of 0.8.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("SHELL:--param ggc-min-expand=100" "SHELL:--param ggc-min-heapsize=1048576")
endif()
# GCC 12 at -O2 warns of overlapping copies inside std::string's own operator+ and replace (its
# bug 105329), of writes past a vector's end after inlining its growth, and of a std::optional's
# value read unset where every read is behind its check: false alarms of its inliner, on code the
# sanitized trees (-Og, where these warnings stay on) and clang check without them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Wno-restrict> $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow>
                      $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
endif()
if(MIRAVEL_SANITIZE)
  add_compile_options(-fsanitize=${MIRAVEL_SANITIZE})
  add_link_options(-fsanitize=${MIRAVEL_SANITIZE})
  if(MIRAVEL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
    # Beside AddressSanitizer two of the checks only say again what it says: a null pointer's use
    # (it stops at the read or write of the page at zero, with the stack) and an access past an
    # object's size (past a block, a stack variable or a global, it stops at the redzone). They
    # were a tenth of the sanitized libraries' compile time.
    if(MIRAVEL_SANITIZE MATCHES "address")
      add_compile_options(-fno-sanitize=null,object-size)
    endif()
  endif()
endif()

# Fuzz builds (clang, MIRAVEL_FUZZ ON): every library is instrumented for the fuzzer's coverage
# and checked for memory errors and undefined behaviour; fuzz/ links the fuzzer itself.
if(MIRAVEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every test program built in a thread-sanitized tree joins this target.
add_custom_target(tsan_tests)

# Every target compiles in unity batches: a batch of source files is one compiler run, so the
# headers they share (the standard library, GoogleTest, the modules' own) are read once and their
# inline code is instrumented and emitted once per batch instead of once per file. This more than
# halves the cost of building the sanitized trees. It asks one thing of the sources: file-local
# names (anonymous namespaces, statics, file-scope using-directives and macros) must not clash
# with those of the other files of the same target. A file that cannot share a batch is left out
# of it: SEPARATE_TESTS of miravel_tests for a test file, the source property
# SKIP_UNITY_BUILD_INCLUSION for a library file. MIRAVEL_UNITY=OFF compiles every file on its own,
# to find which file breaks a batch; MIRAVEL_UNITY_BATCH=0 makes each target one batch, which
# shows every clash at once. Batches of 16 build the libraries of the sanitized trees cheapest:
# batches of 8 cost about a tenth more, batches of 32 no less. Test files, compiled unoptimised,
# spend most of a batch on what they share (GoogleTest's headers and the code its macros
# instantiate): two batches of 16 made one cost a sixth less, so test programs take batches of
# MIRAVEL_TEST_UNITY_BATCH (32).
option(MIRAVEL_UNITY "compile every target in unity batches" ON)
set(MIRAVEL_UNITY_BATCH 16 CACHE STRING "source files per unity batch; 0 makes each target one batch")
set(MIRAVEL_TEST_UNITY_BATCH 32 CACHE STRING "test files per unity batch of a test program; 0 makes each program one batch")
if(MIRAVEL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${MIRAVEL_UNITY_BATCH})
  # A batch includes its sources, so GCC takes their classes for header classes and warns when
  # one derives from or holds a type of an anonymous namespace; in a .cpp file that is harmless.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()

# miravel_tests(<module> [THREADED_TESTS file...] [THREADED] [SEPARATE_TESTS file...]
#               [LIBS extra...] [INCLUDES dir...] [DEFINITIONS def...] [DEPENDS target...])
# Builds the module's tests/*Test.cpp into test programs and registers each test suite with
# ctest (miravel_add_program_test), labelled <module>. The files named in THREADED_TESTS (file names in
# tests/) are the ones that exercise threads: they form <module>_threaded_tests, whose suites
# also carry the label "tsan", and only they are built and run by the ThreadSanitizer run. The
# other files form <module>_tests, run in the ordinary (AddressSanitizer) build only. THREADED,
# the earlier form, counts every file of the module as threaded; prefer the list. INCLUDES,
# DEFINITIONS and DEPENDS apply to both programs. Test files compile in unity batches (see MIRAVEL_UNITY), so
# file-local names must not clash across a module's test files; the files named in
# SEPARATE_TESTS, which cannot share a batch, compile on their own.
function(miravel_tests module)
  cmake_parse_arguments(ARG "THREADED" "" "LIBS;THREADED_TESTS;SEPARATE_TESTS;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  file(GLOB plain_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  foreach(name IN LISTS ARG_SEPARATE_TESTS)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name})
    if(NOT source IN_LIST plain_sources)
      message(FATAL_ERROR "miravel_tests(${module}): SEPARATE_TESTS names ${name}, which is not a tests/*Test.cpp file")
    endif()
    set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set(threaded_sources "")
  if(ARG_THREADED)
    set(threaded_sources ${plain_sources})
    set(plain_sources "")
  endif()
  foreach(name IN LISTS ARG_THREADED_TESTS)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name})
    if(NOT source IN_LIST plain_sources AND NOT source IN_LIST threaded_sources)
      message(FATAL_ERROR "miravel_tests(${module}): THREADED_TESTS names ${name}, which is not a tests/*Test.cpp file")
    endif()
    list(REMOVE_ITEM plain_sources ${source})
    list(REMOVE_ITEM threaded_sources ${source})
    list(APPEND threaded_sources ${source})
  endforeach()
  # Every test of the folder carries the module's label (a directory label).
  if(plain_sources OR threaded_sources)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${module})
  endif()
  if(plain_sources)
    _miravel_test_program(${module} ${module}_tests FALSE "${plain_sources}" "${ARG_LIBS}")
  endif()
  if(threaded_sources)
    # The whole module marked THREADED keeps the program name it always had.
    set(target ${module}_threaded_tests)
    if(ARG_THREADED AND NOT ARG_THREADED_TESTS)
      set(target ${module}_tests)
    endif()
    _miravel_test_program(${module} ${target} TRUE "${threaded_sources}" "${ARG_LIBS}")
  endif()
  foreach(program IN ITEMS ${module}_tests ${module}_threaded_tests)
    if(NOT TARGET ${program})
      continue()
    endif()
    if(ARG_INCLUDES)
      target_include_directories(${program} PRIVATE ${ARG_INCLUDES})
    endif()
    if(ARG_DEFINITIONS)
      target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${program} ${ARG_DEPENDS})
    endif()
  endforeach()
endfunction()

# How the files that drive the code under test (test files, the fuzz targets' entries) compile in
# the sanitized trees: unoptimised, about a third faster to build, the code under test keeping
# the tree's own optimisation. The undefined-behaviour checks guard the code under test; in these
# files they would cost a third of their compile time and check GoogleTest's macros. Memory
# errors stay checked everywhere.
function(miravel_test_file_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(MIRAVEL_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# How a test program is compiled and linked in the sanitized trees.
function(miravel_test_program_options target)
  miravel_test_file_options(${target})
  if(MIRAVEL_UNITY AND NOT MIRAVEL_UNITY_BATCH EQUAL 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${MIRAVEL_TEST_UNITY_BATCH})
  endif()
  # A position-dependent program skips relocating itself at its start, a third of the start-up
  # cost of an AddressSanitizer program. The thread-
  # sanitized trees keep the default, which their fixed memory layout is made for.
  if(NOT MIRAVEL_SANITIZE MATCHES "thread")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# One test program of a module; threaded ones carry the label "tsan" and join tsan_tests, the
# others are left out of a thread-sanitized tree.
function(_miravel_test_program module target threaded sources libs)
  set(exclude "")
  if(MIRAVEL_SANITIZE MATCHES "thread" AND NOT threaded)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_executable(${target} ${exclude} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  # Every test program takes the sanitizers' lists, whatever libraries it links.
  target_link_libraries(${target} PRIVATE ${module} ${libs} testkit_main sanitizer_defaults GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    MIRAVEL_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  miravel_test_program_options(${target})
  if(threaded)
    add_dependencies(tsan_tests ${target})
  elseif(MIRAVEL_SANITIZE MATCHES "thread")
    return()
  endif()
  set(labels "")
  if(threaded)
    set(labels tsan)
  endif()
  _miravel_small_disk_suites(small_disk_suites "${sources}")
  miravel_add_program_test(${target} "${labels}" SMALL_DISK_SUITES ${small_disk_suites})
endfunction()

# The suites of `sources` whose cases fill a small disk of their own (testkit/SmallDisk.h): they
# skip where the machine allows no mount namespace. Configuring again follows a change of them.
function(_miravel_small_disk_suites out sources)
  set(suites "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} uses REGEX "^#include <testkit/SmallDisk\\.h>")
    if(NOT uses)
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\([A-Za-z0-9_]+,")
    foreach(case IN LISTS cases)
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${case}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# Registers a test program as one ctest test, named as the program, that runs all its cases in one
# process, suite after suite in the order the files declare them. A process a case spent most of
# the test run starting sanitized programs (and their GL contexts); a process a suite still spent
# a third to a half of a program's time on its starts. `ctest -R <program>` runs a program, and
# `<program> --gtest_filter=<suite>.*` a suite; a failing case is named in the program's output
# (--output-on-failure).
# A run that skipped a case is not run in ctest's summary (cmake/MiravelSkipped.cmake): every
# test program links testkit_main, whose exit code says so. So that a skip hides only what
# skipped, the suites named in SMALL_DISK_SUITES (the ones that skip where no small disk can be
# mounted) run as a test of their own, <program>_small_disk, and the program's test leaves them
# out: each case still runs once.
include(${CMAKE_CURRENT_LIST_DIR}/MiravelSkipped.cmake)
function(miravel_add_program_test target labels)
  cmake_parse_arguments(ARG "" "" "SMALL_DISK_SUITES" ${ARGN})
  set(runs ${target})
  set(${target}_arguments "")
  if(ARG_SMALL_DISK_SUITES)
    # A suite's name alone, or behind the prefix of a parameterised suite's instances.
    set(patterns "")
    foreach(suite IN LISTS ARG_SMALL_DISK_SUITES)
      list(APPEND patterns "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN patterns ":" small_disk)
    list(APPEND runs ${target}_small_disk)
    set(${target}_arguments --gtest_filter=-${small_disk})
    set(${target}_small_disk_arguments --gtest_filter=${small_disk})
  endif()
  foreach(run IN LISTS runs)
    add_test(NAME ${run} COMMAND ${target} ${${run}_arguments})
    set_tests_properties(${run} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      SKIP_RETURN_CODE ${MIRAVEL_SKIPPED_EXIT_CODE})
    if(labels)
      set_property(TEST ${run} APPEND PROPERTY LABELS ${labels})
    endif()
  endforeach()
endfunction()

# miravel_register_screens(<library> <function>)
# The screens of <library> join the program: `miravel` links <library> and, at start-up, calls
# <function>(shell::ScreenRouter&), a fully qualified name such as screens::list::registerScreens.
# Any module may call it; the program's list of calls is written once every module is read.
function(miravel_register_screens library function)
  set_property(GLOBAL APPEND PROPERTY MIRAVEL_SCREEN_REGISTRATIONS "${library}|${function}")
endfunction()

# miravel_add_tour_steps(<library> <function>)
# The headless tour of `miravel` gains the steps <function>(shell::Tour&) adds; <library> is linked.
function(miravel_add_tour_steps library function)
  set_property(GLOBAL APPEND PROPERTY MIRAVEL_TOUR_STEPS "${library}|${function}")
endfunction()

# miravel_link_shipped_allocator(<target>)
# <target> runs on the allocator the program ships with (platform/foundation's shipped_allocator:
# jemalloc and its settings), as what ships does and as a benchmark of it must; in sanitized
# trees, where the sanitizers' allocators stand in, nothing.
function(miravel_link_shipped_allocator target)
  if(TARGET shipped_allocator)
    target_link_libraries(${target} PRIVATE shipped_allocator)
  endif()
endfunction()
