# Certificate fixtures for the tests: tools/fixtures/make_fixtures.py writes
# certificates, encrypted keys, certificate stores and manifest.json into
# ${CMAKE_BINARY_DIR}/fixtures whenever the generator or its keys change.
# It runs with Debian's python (/usr/bin/python3 with python3-cryptography,
# installed by tools/setup.sh), never the first python3 on PATH.
set(MORV_FIXTURES_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python with python3-cryptography (and SEED) that makes the test fixtures")
set(MORV_FIXTURES_OUTPUT ${CMAKE_BINARY_DIR}/fixtures)

file(GLOB MORV_FIXTURES_INPUTS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tools/fixtures/*.py
     ${CMAKE_SOURCE_DIR}/tools/fixtures/keys/*.pem
     ${CMAKE_SOURCE_DIR}/tools/fixtures/openssl/*.der)

add_custom_command(
  OUTPUT ${MORV_FIXTURES_OUTPUT}/manifest.json
  COMMAND ${MORV_FIXTURES_PYTHON} ${CMAKE_SOURCE_DIR}/tools/fixtures/make_fixtures.py ${MORV_FIXTURES_OUTPUT}
  DEPENDS ${MORV_FIXTURES_INPUTS}
  COMMENT "Writing certificate fixtures into ${MORV_FIXTURES_OUTPUT}"
  VERBATIM)
add_custom_target(fixtures ALL DEPENDS ${MORV_FIXTURES_OUTPUT}/manifest.json)
