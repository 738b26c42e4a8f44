# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DEXPECTED=a,b,c -P check_install_tree.cmake
# Installs the build into an empty PREFIX and compares every file there with EXPECTED.
file(REMOVE_RECURSE ${PREFIX})
set(ENV{DESTDIR} "")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT found)
list(SORT expected)

set(missing ${expected})
list(REMOVE_ITEM missing ${found})
set(extra ${found})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " missing)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "install tree differs\nmissing:\n  ${missing}\nunexpected:\n  ${extra}")
endif()

foreach(binary IN LISTS expected)
  if(binary MATCHES "^${BINDIR}/")
    execute_process(COMMAND test -x ${PREFIX}/${binary} RESULT_VARIABLE not_executable)
    if(not_executable)
      message(FATAL_ERROR "${binary} is not executable")
    endif()
  endif()
endforeach()
# The desktop entries and file-manager actions start an installed binary and name an
# installed icon.
foreach(entry IN LISTS expected)
  if(entry MATCHES "\\.(desktop|nemo_action)$")
    file(STRINGS ${PREFIX}/${entry} exec REGEX "^Exec=")
    file(STRINGS ${PREFIX}/${entry} icon REGEX "^Icon(-Name)?=")
    # Every selected file reaches the one window, and the entry claims no file type for
    # itself: named for octet-stream it would open every unknown file.
    if(NOT exec MATCHES " %F$")
      message(FATAL_ERROR "${entry}: '${exec}' does not take a list of files (%F)")
    endif()
    file(STRINGS ${PREFIX}/${entry} mime REGEX "^MimeType=.*application/octet-stream")
    # A file manager's action for every file may say so; an application may not.
    if(mime AND entry MATCHES "/applications/")
      message(FATAL_ERROR "${entry} claims every unknown file: ${mime}")
    endif()
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
    string(REGEX REPLACE "^Icon(-Name)?=" "" icon "${icon}")
    if(NOT EXISTS ${PREFIX}/${BINDIR}/${exec})
      message(FATAL_ERROR "${entry} starts '${exec}', which is not installed in ${BINDIR}")
    endif()
    file(GLOB icons ${PREFIX}/*/icons/hicolor/*/apps/${icon}.png)
    if(icons STREQUAL "")
      message(FATAL_ERROR "${entry} names icon '${icon}', which is not installed")
    endif()
  endif()
endforeach()

list(LENGTH found count)
message(STATUS "${count} files, as expected")
