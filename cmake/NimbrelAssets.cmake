# Packages everything under assets/ as Qt resources (":/assets/...").
# The .qrc is written at configure time from the folder's content, and the
# data goes straight into an object file (rcc's two-pass mode) rather than
# through a huge generated C++ source.
file(GLOB_RECURSE NIMBREL_ASSET_FILES CONFIGURE_DEPENDS
  RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/assets/*)
list(SORT NIMBREL_ASSET_FILES)
set(_qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
foreach(f IN LISTS NIMBREL_ASSET_FILES)
  string(APPEND _qrc "  <file alias=\"${f}\">${CMAKE_SOURCE_DIR}/${f}</file>\n")
endforeach()
string(APPEND _qrc "</qresource>\n</RCC>\n")
set(NIMBREL_ASSETS_QRC ${CMAKE_BINARY_DIR}/nimbrel_assets.qrc)
file(CONFIGURE OUTPUT ${NIMBREL_ASSETS_QRC} CONTENT "${_qrc}")

if(NIMBREL_ASSET_FILES)
  qt_add_big_resources(NIMBREL_ASSET_OBJECTS ${NIMBREL_ASSETS_QRC} OPTIONS -no-compress)
else()
  # A checkout without generated assets still builds; the app then shows
  # plain colours and the item table is empty.
  set(NIMBREL_ASSET_OBJECTS)
endif()
# The resource object registers itself from a static initialiser that no
# code references, so consumers link the archive whole.
add_library(nimbrel_assets_archive STATIC ${NIMBREL_ASSET_OBJECTS} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
add_library(nimbrel_assets INTERFACE)
target_link_libraries(nimbrel_assets INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,nimbrel_assets_archive>")
