# PKI toolkit, built in layers that call one way only:
#
#   base     byte buffers and their text forms, code sets, the guard and
#            clock of the exported functions, the crypto service calls
#   formats  the ASN.1 context and values, names and times, certificates,
#            revocation lists, signed and enveloped messages, trust lists,
#            private keys, identity checks, the directory client
#   facade   the certificate, revocation and envelope services over them
#
# The certificate service sits above the facade (cmake/service.cmake).
# Each layer is an object library with a check library linked from it and
# the layers below (morv_add_layer, in cmake/morv.cmake), so a call from a
# layer to one above it fails to link. The base reaches the crypto module
# only; the layers above it also reach the ASN.1 codecs and the directory
# client library. morv_toolkit, the static library that the service, the core
# and the tests link, is the union of the layers.
#
# A source belongs to the layer of its folder; a folder missing from the
# lists stops the configuration.
set(MORV_TOOLKIT_LAYERS base formats facade)
set(MORV_TOOLKIT_FOLDERS_base bin cset common csp)
set(MORV_TOOLKIT_FOLDERS_formats asn dn cert crl cms ctl envelope prikey vid ldap)
set(MORV_TOOLKIT_FOLDERS_facade csp_cert csp_crl csp_env)
set(MORV_TOOLKIT_LINK_base morv_crypto)
set(MORV_TOOLKIT_LINK_formats morv_asn1types morv_asn1rt morv_crypto ${LDAP_LIBRARY} ${LBER_LIBRARY})
set(MORV_TOOLKIT_LINK_facade ${MORV_TOOLKIT_LINK_formats})

set(toolkit_dir ${CMAKE_SOURCE_DIR}/src)
file(GLOB_RECURSE toolkit_sources CONFIGURE_DEPENDS RELATIVE ${toolkit_dir} ${toolkit_dir}/*.cpp ${toolkit_dir}/*.c)
foreach(layer IN LISTS MORV_TOOLKIT_LAYERS)
  set(toolkit_layer_${layer})
endforeach()
foreach(src IN LISTS toolkit_sources)
  morv_folder_layer(layer ${src} MORV_TOOLKIT_LAYERS MORV_TOOLKIT_FOLDERS_)
  list(APPEND toolkit_layer_${layer} ${toolkit_dir}/${src})
endforeach()

set(toolkit_objects)
foreach(layer IN LISTS MORV_TOOLKIT_LAYERS)
  morv_add_layer(morv_toolkit_${layer} toolkit_objects
    SOURCES ${toolkit_layer_${layer}} LINK ${MORV_TOOLKIT_LINK_${layer}})
  target_include_directories(morv_toolkit_${layer} PUBLIC ${toolkit_dir}/include PRIVATE ${toolkit_dir})
  target_link_libraries(morv_toolkit_${layer} PUBLIC ${MORV_TOOLKIT_LINK_${layer}})
endforeach()

add_library(morv_toolkit STATIC ${toolkit_objects})
target_include_directories(morv_toolkit PUBLIC ${toolkit_dir}/include PRIVATE ${toolkit_dir})
morv_target_defaults(morv_toolkit)
morv_link(morv_toolkit morv_asn1types morv_asn1rt morv_crypto ${LDAP_LIBRARY} ${LBER_LIBRARY})
# The toolkit's internal helper headers (src/common: the exported-function
# guard, the clock, constant-time compare; src/asn context helpers), for the
# toolkit's own units and its tests.
add_library(morv_toolkit_internal INTERFACE)
target_include_directories(morv_toolkit_internal INTERFACE ${toolkit_dir})
target_link_libraries(morv_toolkit_internal INTERFACE morv_toolkit)
