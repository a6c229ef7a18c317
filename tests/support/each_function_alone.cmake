# Runs every function of one QtTest binary on its own, then all of them in
# reverse order, so a function that leans on what an earlier one left behind
# fails here with its name instead of crashing someone's single run.
#
#   cmake -DSUITE=/path/to/tst_x -P each_function_alone.cmake
if(NOT SUITE)
  message(FATAL_ERROR "each_function_alone: pass -DSUITE=<test binary>")
endif()

execute_process(COMMAND ${SUITE} -functions
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE listing_rc)
if(NOT listing_rc EQUAL 0)
  message(FATAL_ERROR "each_function_alone: ${SUITE} -functions failed (${listing_rc}):\n${listing}${listing_err}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(functions)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    list(APPEND functions ${CMAKE_MATCH_1})
  endif()
endforeach()
list(LENGTH functions count)
if(count EQUAL 0)
  message(FATAL_ERROR "each_function_alone: ${SUITE} lists no test function:\n${listing}")
endif()

set(failed)
foreach(fn IN LISTS functions)
  execute_process(COMMAND ${SUITE} ${fn} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    message(STATUS "alone: ${fn} passed")
  else()
    message(STATUS "alone: ${fn} FAILED (exit ${rc})\n${out}${err}")
    list(APPEND failed ${fn})
  endif()
endforeach()

set(reversed ${functions})
list(REVERSE reversed)
execute_process(COMMAND ${SUITE} ${reversed} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(STATUS "reverse order: passed")
else()
  message(STATUS "reverse order FAILED (exit ${rc})\n${out}${err}")
  list(APPEND failed "<reverse order>")
endif()

if(failed)
  list(JOIN failed ", " names)
  message(FATAL_ERROR "each_function_alone: ${SUITE}: failed: ${names}")
endif()
message(STATUS "each_function_alone: ${count} functions of ${SUITE} pass alone and reversed")
