# gauge_fuzz_target(<target> SOURCES ... [LIBRARIES ...] [CORPUS <dir>...] [CORPUS_DEPENDS <target>])
# A libFuzzer program (clang, -fsanitize=fuzzer) registered as a ctest test
# that fuzzes for GAUGE_FUZZ_SECONDS from its corpus folders (the one in the
# repository first). They are copied into the build folder first so that the
# run never writes into the source tree. The libraries it links, and the ones they link in turn, are built
# with libFuzzer's coverage instrumentation (gauge_fuzz_instrument), so that
# the fuzzer sees the branches of the code under test and not only the
# harness's.
function(gauge_fuzz_target target)
  cmake_parse_arguments(ARG "" "CORPUS_DEPENDS" "SOURCES;LIBRARIES;CORPUS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${GAUGE_ROOT})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  gauge_fuzz_instrument(${ARG_LIBRARIES})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  string(JOIN "|" corpus ${ARG_CORPUS})
  add_test(NAME fuzz.${target}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${target}> -DWORK=${work} "-DCORPUS=${corpus}" -DSECONDS=${GAUGE_FUZZ_SECONDS}
      -P ${GAUGE_ROOT}/cmake/RunFuzzer.cmake)
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300)
  # For fuzz/long_run.sh: name|program|corpus folder|...
  set_property(GLOBAL APPEND PROPERTY GAUGE_FUZZ_TARGETS "${target}|$<TARGET_FILE:${target}>|${corpus}")
  if(ARG_CORPUS_DEPENDS)
    add_dependencies(${target} ${ARG_CORPUS_DEPENDS})
  endif()
endfunction()

# gauge_fuzz_instrument(<library>...): compiles each library of this project
# named, and each it links directly or through others, with
# -fsanitize=fuzzer-no-link (coverage counters and comparison tracing
# without libFuzzer's main). Ordinary programs of the sanitizer build link
# them as well: the sanitizer runtime holds the hooks the instrumentation calls.
function(gauge_fuzz_instrument)
  foreach(library ${ARGN})
    if(NOT TARGET ${library})
      continue()  # a system library, or a generator expression
    endif()
    get_target_property(imported ${library} IMPORTED)
    get_target_property(type ${library} TYPE)
    get_property(done TARGET ${library} PROPERTY GAUGE_FUZZ_INSTRUMENTED)
    if(imported OR done)
      continue()
    endif()
    set_property(TARGET ${library} PROPERTY GAUGE_FUZZ_INSTRUMENTED ON)
    set(linked "")
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${library} INTERFACE_LINK_LIBRARIES)
    else()
      target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
      get_target_property(linked ${library} LINK_LIBRARIES)
    endif()
    if(linked)
      gauge_fuzz_instrument(${linked})
    endif()
  endforeach()
endfunction()
