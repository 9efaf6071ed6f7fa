# Subsystem 6: certificate service (dllmain.cpp goes straight into the shared library).
morv_add_subsystem(morv_service service EXCLUDE "/service/dllmain\\.cpp$")
morv_link(morv_service morv_toolkit PkgConfig::JSONCPP)
