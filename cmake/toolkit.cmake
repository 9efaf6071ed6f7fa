# Subsystem 5: PKI toolkit.
morv_add_subsystem(morv_toolkit src)
morv_link(morv_toolkit morv_asn1types morv_asn1rt morv_crypto ${LDAP_LIBRARY} ${LBER_LIBRARY})
# The toolkit's internal helper headers (src/common: the exported-function
# guard, the clock, constant-time compare; src/asn context helpers), for the
# toolkit's own units and its tests.
add_library(morv_toolkit_internal INTERFACE)
target_include_directories(morv_toolkit_internal INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(morv_toolkit_internal INTERFACE morv_toolkit)
