# The online panels' suites run against the real community site: they get
# the path of nimbrel-site when this build has it, and skip without it.
if(TARGET nimbrel-site)
  file(GLOB _online_suites CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/tst_online*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tst_profile*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tst_upload*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gui/tst_online*.cpp)
  foreach(src IN LISTS _online_suites)
    get_filename_component(_name ${src} NAME_WE)
    if(src MATCHES "/gui/")
      set(_name gui_${_name})
    endif()
    if(TARGET ${_name})
      target_compile_definitions(${_name} PRIVATE NIMBREL_SITE_BIN="$<TARGET_FILE:nimbrel-site>")
      add_dependencies(${_name} nimbrel-site)
    endif()
  endforeach()
endif()
