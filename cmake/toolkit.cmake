# Subsystem 5: PKI toolkit.
morv_add_subsystem(morv_toolkit src)
morv_link(morv_toolkit morv_asn1types morv_asn1rt morv_crypto ${LDAP_LIBRARY} ${LBER_LIBRARY})
