# gauge_fuzz_target(<target> SOURCES ... [LIBRARIES ...] [CORPUS <dir>] [CORPUS_DEPENDS <target>])
# A libFuzzer program (clang, -fsanitize=fuzzer) registered as a ctest test
# that fuzzes for GAUGE_FUZZ_SECONDS from its seed corpus. The corpus folder
# is copied into the build folder first so that the run never writes into
# the source tree.
function(gauge_fuzz_target target)
  cmake_parse_arguments(ARG "" "CORPUS;CORPUS_DEPENDS" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${GAUGE_ROOT})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  set(seeds "")
  if(ARG_CORPUS)
    set(seeds ${ARG_CORPUS})
  endif()
  add_test(NAME fuzz.${target}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${target}> -DWORK=${work} -DSEEDS=${seeds} -DSECONDS=${GAUGE_FUZZ_SECONDS}
      -P ${GAUGE_ROOT}/cmake/RunFuzzer.cmake)
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300)
  if(ARG_CORPUS_DEPENDS)
    add_dependencies(${target} ${ARG_CORPUS_DEPENDS})
  endif()
endfunction()
