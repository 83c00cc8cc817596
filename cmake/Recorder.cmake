# Helpers shared by every folder's CMakeLists.txt.

# recorder_library(<name> [DEPS <targets...>])
# One static library of all .cpp files of the calling folder (sources are
# globbed so that adding a file needs no edit here). Headers are included as
# "<folder>/<file>.h" from the source root.
function(recorder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
endfunction()

# recorder_test(<name> [DEPS <targets...>] [THREAD_SANITIZER_SUITES <suites...>])
# One GoogleTest binary of all .cpp files of the calling tests/ folder.
# Test suites whose name ends in "Audio" need the test audio server
# (scripts/test-audio-server) and carry the ctest label "audio"; they share
# that one server (and some move its default devices), so they run one at a
# time. Suites whose name ends in "Gui" need an X display (tests/support/
# test_display.h) and carry the label "gui"; they share the display (and its
# key grabs), so they run one at a time too. The others carry "unit".
# In the ThreadSanitizer build a binary that names THREAD_SANITIZER_SUITES
# registers only those: the suites where its threads meet, single tests named
# Suite.Test, or "*" for all of its "unit" suites. The others register all.
# Every binary runs with a home of its own (tests/support/own_home.cpp), and
# every test needs the check that the home of whoever runs them stays as it
# was (RECORDER_TEST_FIXTURES, tests/CMakeLists.txt).
set(RECORDER_TEST_FIXTURES user_home)
function(recorder_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;THREAD_SANITIZER_SUITES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support test_support_lsan test_support_home
    GTest::gtest GTest::gmock GTest::gtest_main)
  set(unit_filter "-*Audio.*:*Gui.*")
  set(audio_filter "*Audio.*")
  set(gui_filter "*Gui.*")
  if(RECORDER_SANITIZE STREQUAL "thread" AND ARG_THREAD_SANITIZER_SUITES)
    set(unit_filter "")
    set(audio_filter "")
    set(gui_filter "")
    set(all_units OFF)
    foreach(entry ${ARG_THREAD_SANITIZER_SUITES})
      if(entry STREQUAL "*")
        set(unit_filter "-*Audio.*:*Gui.*")
        set(all_units ON)
        continue()
      endif()
      if(entry MATCHES "[.]")
        set(pattern "${entry}")
      else()
        set(pattern "${entry}.*")
      endif()
      if(entry MATCHES "^[^.]*Audio([.]|$)")
        string(APPEND audio_filter "${pattern}:")
      elseif(entry MATCHES "^[^.]*Gui([.]|$)")
        string(APPEND gui_filter "${pattern}:")
      elseif(NOT all_units)
        string(APPEND unit_filter "${pattern}:")
      endif()
    endforeach()
  endif()
  if(unit_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${unit_filter}"
      PROPERTIES LABELS unit TIMEOUT 300 FIXTURES_REQUIRED ${RECORDER_TEST_FIXTURES})
  endif()
  if(audio_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${audio_filter}"
      PROPERTIES LABELS audio TIMEOUT 300 RESOURCE_LOCK test_audio_server
      FIXTURES_REQUIRED ${RECORDER_TEST_FIXTURES})
  endif()
  if(gui_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${gui_filter}"
      PROPERTIES LABELS gui TIMEOUT 300 RESOURCE_LOCK test_display
      FIXTURES_REQUIRED ${RECORDER_TEST_FIXTURES})
  endif()
endfunction()

# recorder_script_test(<name> <command> [arguments...])
# A test that is no GoogleTest binary (a script, a program of its own), run
# with a home of its own as the test binaries are, and with the check of the
# home of whoever runs the tests (RECORDER_TEST_FIXTURES). Label "unit".
function(recorder_script_test name)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_own_home.sh ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS unit FIXTURES_REQUIRED ${RECORDER_TEST_FIXTURES})
endfunction()
