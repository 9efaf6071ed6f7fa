# Deliverable libtiravenvz.so: the command bridge (subsystem 7).
file(GLOB_RECURSE MORV_BRIDGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bridge/*.cpp)
add_library(tiravenvz SHARED ${MORV_BRIDGE_SOURCES})
morv_target_defaults(tiravenvz)
target_include_directories(tiravenvz PRIVATE ${CMAKE_SOURCE_DIR}/bridge)
target_link_libraries(tiravenvz PRIVATE PkgConfig::JSONCPP dl pthread)
target_link_options(tiravenvz PRIVATE -Wl,--no-undefined
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/bridge/tiravenvz.map)
set_target_properties(tiravenvz PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/bridge/tiravenvz.map)
