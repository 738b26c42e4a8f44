# cmake -DSOURCE=... -DBINARY=... -P check_ninja.cmake
# The project configures with Ninja too, and Ninja finds its build graph sound (no output made
# by a rule that needs it): a dry run of the whole build, which builds nothing.
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${SOURCE} -B ${BINARY}
                        -DTEMPALOR_BUILD_BENCH=OFF
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake -G Ninja failed:\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -- -n
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja -n failed:\n${errors}${output}")
endif()
file(REMOVE_RECURSE ${BINARY})
