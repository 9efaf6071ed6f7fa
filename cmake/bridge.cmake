# Deliverable libtiravenvz.so: the command bridge.
file(GLOB_RECURSE MORV_BRIDGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bridge/*.cpp)

# morv_bridge_library(<target> <bundle folder>): a bridge library built from
# the bridge sources, opening the core from and logging into <bundle folder>.
# The deliverable uses MORV_BUNDLE_DIR; test builds make variants with
# folders in the build tree (the folder is compiled in: nothing at run time
# changes it).
function(morv_bridge_library tgt bundle_dir)
  add_library(${tgt} SHARED ${MORV_BRIDGE_SOURCES})
  morv_target_defaults(${tgt})
  if(NOT bundle_dir STREQUAL MORV_BUNDLE_DIR)
    # A configuration header of its own, found before the shared one.
    set(MORV_BUNDLE_DIR "${bundle_dir}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/morv_config.h.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${tgt}_config/morv_config.h @ONLY)
    target_include_directories(${tgt} BEFORE PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${tgt}_config)
  endif()
  target_include_directories(${tgt} PRIVATE ${CMAKE_SOURCE_DIR}/bridge)
  target_link_libraries(${tgt} PRIVATE PkgConfig::JSONCPP dl pthread)
  target_link_options(${tgt} PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/bridge/tiravenvz.map)
  set_target_properties(${tgt} PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/bridge/tiravenvz.map)
endfunction()

morv_bridge_library(tiravenvz "${MORV_BUNDLE_DIR}")
set_target_properties(tiravenvz PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
