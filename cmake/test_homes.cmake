# Every test runs with a home and configuration folder of its own, made empty for each test
# run, so that no test reads or writes the user's real settings (Qt's file dialog keeps its
# history in the configuration folder). Set here for every add_test in the project, so a new
# test cannot forget it; tests/isolation checks that each one has it.
set(TEMPALOR_TEST_HOMES ${PROJECT_BINARY_DIR}/test-homes)

function(add_test)
  _add_test(${ARGV})
  if(ARGV0 STREQUAL "NAME")
    set(name ${ARGV1})
  else()
    set(name ${ARGV0})
  endif()
  set(home ${TEMPALOR_TEST_HOMES}/${name})
  set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION
    HOME=set:${home} XDG_CONFIG_HOME=set:${home}/.config XDG_DATA_HOME=set:${home}/.local/share
    XDG_CACHE_HOME=set:${home}/.cache XDG_STATE_HOME=set:${home}/.local/state)
  # After the directory's own settings of the property, which would replace it. A deferred
  # call reads its variables when it runs, so the name is written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND
                            PROPERTY FIXTURES_REQUIRED tempalor_test_homes)")
  set_property(GLOBAL APPEND PROPERTY TEMPALOR_TESTS ${name})
endfunction()

# Called once, at the end of the top-level list: empties the homes before the tests run.
function(tempalor_add_test_homes)
  get_property(names GLOBAL PROPERTY TEMPALOR_TESTS)
  string(REPLACE ";" "," names "${names}")
  _add_test(NAME test_homes COMMAND ${CMAKE_COMMAND} -DHOMES=${TEMPALOR_TEST_HOMES}
            -DNAMES=${names} -P ${PROJECT_SOURCE_DIR}/cmake/make_test_homes.cmake)
  set_tests_properties(test_homes PROPERTIES FIXTURES_SETUP tempalor_test_homes)
endfunction()
