# Tests that open the real named shared-memory blocks (or listen on loopback
# ports). Each runs in private mount and network namespaces with its own
# /dev/shm (tests/in_private_namespace.sh), so it meets neither a panel running
# on this machine nor the other tests, and they all run in parallel. Where
# this machine allows no namespaces (found when configuring) they use the
# shared blocks and take turns (RESOURCE_LOCK shared_memory_blocks).
#
# Every such test carries the label "blocks" (ctest -L blocks).

set(GAUGE_PRIVATE_NAMESPACES AUTO CACHE STRING
  "Run the tests that open the named blocks in private namespaces: AUTO (when this machine allows them), ON or OFF")
set(GAUGE_IN_PRIVATE_NAMESPACE ${CMAKE_CURRENT_LIST_DIR}/../tests/in_private_namespace.sh)
if(GAUGE_PRIVATE_NAMESPACES STREQUAL "AUTO")
  execute_process(COMMAND ${GAUGE_IN_PRIVATE_NAMESPACE} --check
    RESULT_VARIABLE private_namespaces_check OUTPUT_QUIET ERROR_QUIET)
  if(private_namespaces_check EQUAL 0)
    set(use_private_namespaces ON)
  else()
    set(use_private_namespaces OFF)
  endif()
else()
  set(use_private_namespaces ${GAUGE_PRIVATE_NAMESPACES})
endif()
if(use_private_namespaces)
  message(STATUS "Tests of the named blocks: each in private namespaces")
  set(GAUGE_BLOCK_TEST_LAUNCHER ${GAUGE_IN_PRIVATE_NAMESPACE})
  set(GAUGE_BLOCK_TEST_PROPERTIES LABELS blocks)
else()
  message(STATUS "Tests of the named blocks: no private namespaces here, so on the shared blocks one at a time")
  set(GAUGE_BLOCK_TEST_LAUNCHER "")
  set(GAUGE_BLOCK_TEST_PROPERTIES LABELS blocks RESOURCE_LOCK shared_memory_blocks)
endif()

# gauge_block_test(<name> COMMAND <program or target> [ARGUMENT...] [PROPERTIES ...]):
# add_test for a test that opens the named blocks.
function(gauge_block_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND;PROPERTIES" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${name} COMMAND ${GAUGE_BLOCK_TEST_LAUNCHER} ${program} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES} ${GAUGE_BLOCK_TEST_PROPERTIES})
endfunction()

# gauge_discover_block_tests(<target> [gtest_discover_tests options] [PROPERTIES ...]):
# gtest_discover_tests for a GoogleTest program whose tests open the named
# blocks. PROPERTIES, if given, comes last.
function(gauge_discover_block_tests target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(GAUGE_BLOCK_TEST_LAUNCHER)
    # gtest_discover_tests runs the program, and each test, through this.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${GAUGE_BLOCK_TEST_LAUNCHER})
  endif()
  gtest_discover_tests(${target} ${ARG_UNPARSED_ARGUMENTS}
    PROPERTIES ${ARG_PROPERTIES} ${GAUGE_BLOCK_TEST_PROPERTIES})
endfunction()
