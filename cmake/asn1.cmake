# Subsystem 2: ASN.1 runtime; subsystems 3, 4, 9, 10: generated type codecs.
morv_add_subsystem(morv_asn1rt asn1/runtime)
morv_add_subsystem(morv_asn1types asn1/types)
morv_link(morv_asn1types morv_asn1rt)
# The runtime's dispatchers reach the schema's PDU tables: the two libraries
# need each other (CMake repeats cyclic static libraries on the link line).
morv_link(morv_asn1rt morv_asn1types)
morv_register_export_list(${CMAKE_SOURCE_DIR}/asn1/runtime/exports_core.txt)
