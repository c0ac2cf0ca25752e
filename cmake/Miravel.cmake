# Build conventions shared by every module: warnings, sanitizers, test registration.

find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
include(GoogleTest)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
endif()
# Sanitized builds stay usable in speed: optimise lightly, keep frames for reports;
# line tables are all the reports need, and full debug info would slow the build by a fifth.
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g1 -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_DEBUG "-O1 -g1 -fno-omit-frame-pointer")

add_compile_options(-Wall -Wextra)
if(MIRAVEL_SANITIZE)
  add_compile_options(-fsanitize=${MIRAVEL_SANITIZE})
  add_link_options(-fsanitize=${MIRAVEL_SANITIZE})
  if(MIRAVEL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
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

# miravel_tests(<module> [THREADED] [LIBS extra...])
# Builds <module>/tests/*Test.cpp into <module>_tests and registers each case with ctest.
# THREADED marks the program for the ThreadSanitizer run (ctest label "tsan").
function(miravel_tests module)
  cmake_parse_arguments(ARG "THREADED" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(target ${module}_tests)
  set(exclude "")
  if(MIRAVEL_SANITIZE MATCHES "thread" AND NOT ARG_THREADED)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_executable(${target} ${exclude} ${test_sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${module} ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    MIRAVEL_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  if(ARG_THREADED)
    # A directory label reaches the discovered tests too; a list passed through
    # gtest_discover_tests(PROPERTIES) would be split into key/value pairs.
    set_property(DIRECTORY APPEND PROPERTY LABELS tsan)
    add_dependencies(tsan_tests ${target})
  endif()
  if(MIRAVEL_SANITIZE MATCHES "thread" AND NOT ARG_THREADED)
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${module}
    DISCOVERY_TIMEOUT 60)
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
