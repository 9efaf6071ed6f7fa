# ASN.1 runtime, and the type codecs generated from the certificate, message,
# enrolment and directory schemas.
morv_add_subsystem(morv_asn1rt asn1/runtime)
# The runtime reads OBJECT IDENTIFIER sub-identifiers with the crypto
# module's reader (zrcrypt/oid.h), the one the module's own text call uses.
morv_link(morv_asn1rt morv_crypto)

# The type codecs are generated from the schema files into the build tree by
# tools/asn1gen (Python standard library only): one header and one source per
# schema file, the tables and control table, and the list of exported names.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MORV_ASN1GEN ${CMAKE_SOURCE_DIR}/tools/asn1gen/asn1gen.py)
# The generator's stages (parse, resolve, emit) and their shared records.
file(GLOB MORV_ASN1GEN_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/asn1gen/*.py)
set(MORV_ASN1_SCHEMA_NAMES certificates messages enrolment directory)
set(MORV_ASN1_GEN_DIR ${CMAKE_BINARY_DIR}/generated/asn1types)
set(asn1_schemas)
set(asn1_gen_sources)
set(asn1_gen_outputs)
foreach(s IN LISTS MORV_ASN1_SCHEMA_NAMES)
  list(APPEND asn1_schemas ${CMAKE_SOURCE_DIR}/asn1/schema/${s}.schema)
  list(APPEND asn1_gen_sources ${MORV_ASN1_GEN_DIR}/asn1/types/${s}.cpp)
  list(APPEND asn1_gen_outputs ${MORV_ASN1_GEN_DIR}/asn1/types/${s}.h)
endforeach()
list(APPEND asn1_gen_sources ${MORV_ASN1_GEN_DIR}/asn1/types/asn1_tables.cpp
                             ${MORV_ASN1_GEN_DIR}/asn1/types/asn1_control.cpp)
list(APPEND asn1_gen_outputs ${asn1_gen_sources} ${MORV_ASN1_GEN_DIR}/asn1/types/asn1_tables.h
                             ${MORV_ASN1_GEN_DIR}/exports.txt)
add_custom_command(
  OUTPUT ${asn1_gen_outputs}
  COMMAND ${Python3_EXECUTABLE} ${MORV_ASN1GEN} --out ${MORV_ASN1_GEN_DIR}
          --exports ${MORV_ASN1_GEN_DIR}/exports.txt ${asn1_schemas}
  DEPENDS ${asn1_schemas} ${MORV_ASN1GEN_SCRIPTS}
  COMMENT "Generating the ASN.1 type codecs from asn1/schema"
  VERBATIM)
set(MORV_ASN1_SCHEMAS ${asn1_schemas})

morv_add_subsystem(morv_asn1types asn1/types EXTRA_SOURCES ${asn1_gen_sources})
target_include_directories(morv_asn1types PUBLIC ${MORV_ASN1_GEN_DIR})
morv_link(morv_asn1types morv_asn1rt)
# The runtime reaches the schema's PDU tables through the world (the schema's
# initialiser installs them), so it links, and is tested, without this library.
morv_register_export_list(${MORV_ASN1_GEN_DIR}/exports.txt)
