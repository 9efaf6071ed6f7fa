# Subsystem 1: crypto module.
morv_add_subsystem(morv_crypto crypto)
