# Runs the Windows test executables under Wine, in a prefix of the build's own, with one
# wineserver kept alive for the whole test run instead of one per executable.
set(TEMPALOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(TEMPALOR_WINE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/wine.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEMPALOR_WINE_SCRIPT} run ${TEMPALOR_WINE_PREFIX})

# Every test under Wine names this fixture, so the prefix exists before the first one runs and
# the server stops after the last.
function(tempalor_wine_fixture)
  add_test(NAME wine_start COMMAND ${TEMPALOR_WINE_SCRIPT} start ${TEMPALOR_WINE_PREFIX})
  add_test(NAME wine_stop COMMAND ${TEMPALOR_WINE_SCRIPT} stop ${TEMPALOR_WINE_PREFIX})
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

# The window tests need a display: one Xvfb for the whole run with a Wine prefix of its own, in
# which Wine draws its own frames, since no window manager runs there.
set(TEMPALOR_DISPLAY_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/wine-display.sh)
set(TEMPALOR_DISPLAY_STATE ${CMAKE_BINARY_DIR}/display)
function(tempalor_display_fixture)
  add_test(NAME display_start
    COMMAND ${TEMPALOR_DISPLAY_SCRIPT} start ${TEMPALOR_DISPLAY_STATE})
  add_test(NAME display_stop
    COMMAND ${TEMPALOR_DISPLAY_SCRIPT} stop ${TEMPALOR_DISPLAY_STATE})
  set_tests_properties(display_start PROPERTIES FIXTURES_SETUP display)
  set_tests_properties(display_stop PROPERTIES FIXTURES_CLEANUP display)
endfunction()
