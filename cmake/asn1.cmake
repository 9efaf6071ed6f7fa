# Subsystem 2: ASN.1 runtime; subsystems 3, 4, 9, 10: generated type codecs.
morv_add_subsystem(morv_asn1rt asn1/runtime)
morv_add_subsystem(morv_asn1types asn1/types)
morv_link(morv_asn1types morv_asn1rt)
