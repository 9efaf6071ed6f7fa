# Deliverable vzClientAttach: the helper program.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(HELPER_X11 REQUIRED IMPORTED_TARGET x11)
file(GLOB_RECURSE MORV_HELPER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/helper/*.cpp)
add_executable(vzClientAttach ${MORV_HELPER_SOURCES})
morv_target_defaults(vzClientAttach)
target_link_libraries(vzClientAttach PRIVATE PkgConfig::GTK3 PkgConfig::HELPER_X11)
set_target_properties(vzClientAttach PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
