# Certificate service (dllmain.cpp goes straight into the shared library).
# The layer above the toolkit's facade: its objects are checked like a
# toolkit layer (morv_add_layer), linked with the toolkit and jsoncpp and
# nothing left undefined, so a call into the core's entry unit or anything
# outside the toolkit fails to link.
set(service_dir ${CMAKE_SOURCE_DIR}/service)
file(GLOB_RECURSE service_sources CONFIGURE_DEPENDS ${service_dir}/*.cpp ${service_dir}/*.c)
list(FILTER service_sources EXCLUDE REGEX "/service/dllmain\\.cpp$")
set(service_objects)
morv_add_layer(morv_service_layer service_objects SOURCES ${service_sources} LINK morv_toolkit PkgConfig::JSONCPP)
target_include_directories(morv_service_layer PUBLIC ${service_dir}/include PRIVATE ${service_dir})
target_link_libraries(morv_service_layer PUBLIC morv_toolkit PkgConfig::JSONCPP)

add_library(morv_service STATIC ${service_objects})
target_include_directories(morv_service PUBLIC ${service_dir}/include PRIVATE ${service_dir})
morv_target_defaults(morv_service)
morv_link(morv_service morv_toolkit PkgConfig::JSONCPP)
