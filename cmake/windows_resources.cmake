# The version resource of a Windows program: its file name, a German description, the
# project's version and the copyright of LICENSE.
function(tempalor_version_resource target description)
  set(resource_name ${target})
  set(resource_description ${description})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${file} @ONLY)
  target_sources(${target} PRIVATE ${file})
endfunction()
