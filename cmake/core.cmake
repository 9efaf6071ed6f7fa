# Deliverable MORVModuleVZ.so: the crypto module, the ASN.1 runtime and type
# codecs, the PKI toolkit and the certificate service in one shared library.
# Only the names of the export lists are visible; internal calls bind inside
# the library (-Bsymbolic-functions) so no other loaded library can capture them.

# Every export list of the core's subsystems is read: a file whose name starts
# with "exports" and ends in ".txt" (exports.txt, exports_ber.txt ...) in any
# folder of crypto/, asn1/, src/ and service/.  The golden lists of
# tests/core/golden catch a list that is not read or a name that goes missing.
file(GLOB_RECURSE MORV_CORE_EXPORT_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/crypto/exports*.txt
     ${CMAKE_SOURCE_DIR}/asn1/exports*.txt
     ${CMAKE_SOURCE_DIR}/src/exports*.txt
     ${CMAKE_SOURCE_DIR}/service/exports*.txt)
get_property(generated_lists GLOBAL PROPERTY MORV_CORE_EXPORT_LISTS)
set(MORV_CORE_EXPORT_LISTS ${MORV_CORE_EXPORT_FILES} ${generated_lists})

set(core_map ${CMAKE_BINARY_DIR}/generated/MORVModuleVZ.map)
set(core_names ${CMAKE_BINARY_DIR}/generated/MORVModuleVZ.exports)
add_custom_command(
  OUTPUT ${core_map} ${core_names}
  COMMAND ${CMAKE_COMMAND} "-DLISTS=${MORV_CORE_EXPORT_LISTS}" -DMAP=${core_map} -DNAMES=${core_names}
          -P ${CMAKE_SOURCE_DIR}/cmake/make_version_script.cmake
  DEPENDS ${MORV_CORE_EXPORT_LISTS} ${CMAKE_SOURCE_DIR}/cmake/make_version_script.cmake
  COMMENT "Export map of MORVModuleVZ.so"
  VERBATIM)
add_custom_target(morv_core_map DEPENDS ${core_map})

add_library(MORVModuleVZ SHARED ${CMAKE_SOURCE_DIR}/service/dllmain.cpp)
morv_target_defaults(MORVModuleVZ)
add_dependencies(MORVModuleVZ morv_core_map)
set(core_static)
foreach(lib morv_crypto morv_asn1rt morv_asn1types morv_toolkit morv_service)
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND core_static ${lib})
  endif()
endforeach()
set(core_archives)
foreach(lib IN LISTS core_static)
  list(APPEND core_archives $<TARGET_FILE:${lib}>)
endforeach()
if(core_static)
  add_dependencies(MORVModuleVZ ${core_static})
endif()
target_link_libraries(MORVModuleVZ PRIVATE
  -Wl,--whole-archive ${core_archives} -Wl,--no-whole-archive
  PkgConfig::JSONCPP ${LDAP_LIBRARY} ${LBER_LIBRARY} dl pthread)
target_link_options(MORVModuleVZ PRIVATE
  -Wl,-Bsymbolic-functions -Wl,--no-undefined -Wl,--version-script=${core_map})
set_target_properties(MORVModuleVZ PROPERTIES
  PREFIX "" OUTPUT_NAME "MORVModuleVZ" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bundle
  LINK_DEPENDS ${core_map})
