# cmake -DHOMES=... -DNAMES=a,b -P make_test_homes.cmake: one empty home per test.
file(REMOVE_RECURSE ${HOMES})
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  file(MAKE_DIRECTORY ${HOMES}/${name}/.config)
endforeach()
