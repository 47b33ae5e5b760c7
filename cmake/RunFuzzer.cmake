# Runs one fuzz target for SECONDS from a fresh copy of its corpus folders
# (CORPUS, separated by "|").
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" folders "${CORPUS}")
foreach(folder ${folders})
  if(EXISTS ${folder})
    file(GLOB inputs ${folder}/*)
    file(COPY ${inputs} DESTINATION ${WORK})
  endif()
endforeach()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -artifact_prefix=${WORK}/ ${WORK}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${result})")
endif()
