# Helpers for the subsystem libraries and their tests.
include(GoogleTest)

# rl_library(name SOURCES... [DEPS ...]): one static library per subsystem.
function(rl_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# rl_test_program(name SOURCES... DEPS...): a GoogleTest executable that some
# other command runs (see rl_xvfb_test).
function(rl_test_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Where tests make their folders (tests/support/tmpdir.h) and where the
  # generated data set is; compiled in, since discovered tests cannot carry a
  # list of environment entries.
  target_compile_definitions(${name} PRIVATE
    RL_TEST_TMP_DIR="${CMAKE_BINARY_DIR}/testtmp" RL_GAME_DIR_PATH="${RL_GAME_DIR}")
endfunction()

# rl_test(name LABEL label SOURCES... DEPS...): a GoogleTest executable whose
# cases CTest discovers one by one, all carrying the label, and the binary
# run whole as "<name>.whole" with the same label: no case may depend on
# what ran before it in the same process.
function(rl_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS" ${ARGN})
  rl_test_program(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${A_LABEL}
    DISCOVERY_TIMEOUT 60)
  add_test(NAME ${name}.whole COMMAND ${name})
  set_tests_properties(${name}.whole PROPERTIES LABELS ${A_LABEL})
endfunction()

# rl_xvfb_test(name COMMAND command...): an e2e test whose command runs in a
# virtual X server of its own. xvfb-run -a can pick the same free display
# twice when two start at once, so these tests take turns.
function(rl_xvfb_test name)
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${A_COMMAND})
  set_tests_properties(${name} PROPERTIES
    LABELS e2e
    RESOURCE_LOCK xvfb
    TIMEOUT 120
    ENVIRONMENT "RL_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;RL_GAME_DIR=${RL_GAME_DIR}")
endfunction()

# rl_gl_test(name SOURCES... DEPS...): rendering tests on the off-screen
# context of tests/render/gl_fixture.h, labelled gl; their frames go to
# ${CMAKE_BINARY_DIR}/frames.
function(rl_gl_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  rl_test(${name} LABEL gl SOURCES ${A_SOURCES} DEPS ${A_DEPS} rl_gl_fixture)
endfunction()
