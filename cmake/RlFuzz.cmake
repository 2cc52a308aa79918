# rl_fuzz(name SOURCES... [DEPS ...] CORPUS dir [MAX_LEN bytes]): a libFuzzer
# target, and a CTest test labelled fuzz that runs it briefly from its
# committed seed corpus. MAX_LEN lets inputs grow past libFuzzer's default
# (for readers that buffer their input in large pieces).
# New inputs and crash artifacts go under the build tree, never into the seeds.
set(RL_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz test runs")

function(rl_fuzz name)
  cmake_parse_arguments(A "" "CORPUS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
  file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts ${work}/tmp)
  set(length)
  if(A_MAX_LEN)
    set(length -max_len=${A_MAX_LEN})
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${RL_FUZZ_SECONDS} -timeout=30 -rss_limit_mb=2560 ${length}
            -artifact_prefix=${work}/artifacts/ ${work}/corpus ${A_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "TMPDIR=${work}/tmp")
endfunction()
