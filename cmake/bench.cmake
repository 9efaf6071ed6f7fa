# Benchmarks: one Google Benchmark program over every bench_*.cpp in bench/
# (the crypto module and the toolkit's key derivation);
# the scripts in bench/ run it beside 'openssl speed' in one run.
find_package(benchmark REQUIRED)
file(GLOB MORV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cpp)
if(MORV_BENCH_SOURCES)
  add_executable(morv_bench ${MORV_BENCH_SOURCES})
  morv_target_defaults(morv_bench)
  target_link_libraries(morv_bench PRIVATE morv_toolkit benchmark::benchmark_main)
  set_target_properties(morv_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The service's commands through the bridge (bench/compare_commands.py).
add_executable(commands_bench ${CMAKE_SOURCE_DIR}/bench/commands_bench.cpp)
morv_target_defaults(commands_bench)
target_link_libraries(commands_bench PRIVATE dl)
set_target_properties(commands_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Certificate decode + free (bench/compare_certs.py): ours, and OpenSSL's
# d2i_X509 + X509_free in a peer program built against libcrypto for the
# benchmarks only (also OpenSSL's RSA key generation). Both count their
# allocations with bench/alloc_count.c.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(cert_decode ${CMAKE_SOURCE_DIR}/bench/cert_decode.cpp ${CMAKE_SOURCE_DIR}/bench/alloc_count.c)
morv_target_defaults(cert_decode)
target_link_libraries(cert_decode PRIVATE morv_asn1types)
add_executable(openssl_peer ${CMAKE_SOURCE_DIR}/bench/openssl_peer.c ${CMAKE_SOURCE_DIR}/bench/alloc_count.c)
morv_target_defaults(openssl_peer)
target_compile_definitions(openssl_peer PRIVATE OPENSSL_API_COMPAT=30000 OPENSSL_NO_DEPRECATED)
target_link_libraries(openssl_peer PRIVATE OpenSSL::Crypto)
# Certificate details and name comparisons on hostile certificates
# (bench/compare_hostile.py); openssl_peer measures OpenSSL's counterparts.
add_executable(cert_hostile ${CMAKE_SOURCE_DIR}/bench/cert_hostile.cpp)
morv_target_defaults(cert_hostile)
target_link_libraries(cert_hostile PRIVATE morv_toolkit)
# Directory look-ups against a hostile reply (bench/compare_ldap.py).
add_executable(ldap_hostile ${CMAKE_SOURCE_DIR}/bench/ldap_hostile.cpp)
morv_target_defaults(ldap_hostile)
target_link_libraries(ldap_hostile PRIVATE morv_toolkit)
# Requests full of JSON comments through the bridge (bench/compare_requests.py);
# the bridge is opened at run time, as a host opens it.
add_executable(request_bench ${CMAKE_SOURCE_DIR}/bench/request_bench.cpp)
morv_target_defaults(request_bench)
target_link_libraries(request_bench PRIVATE dl)
set_target_properties(cert_decode openssl_peer cert_hostile ldap_hostile request_bench PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
