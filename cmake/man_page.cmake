# Man pages are installed compressed, as man reads them and Debian packages ship them.
function(tempalor_install_man_page page section component)
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  # -n: no name or time in the header, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${compressed}
                     COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${page} ${compressed}
                     DEPENDS ${page} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()
