# Example host (not a deliverable): drives libtiravenvz.so with JSON commands.
add_executable(example_host ${CMAKE_SOURCE_DIR}/tools/example_host/example_host.cpp)
morv_target_defaults(example_host)
target_link_libraries(example_host PRIVATE dl)
set_target_properties(example_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
