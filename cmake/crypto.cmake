# Crypto module, built in layers that call one way only:
#
#   primitives  block ciphers, hashes, big integers, byte and text helpers
#   tables      the cipher table and the digest table over the primitives
#   services    DRBG and its entropy, HMAC, RSA, Diffie-Hellman, and the
#               big-integer code that draws random numbers (prime search)
#   interface   the context record and its state machine, the numbered calls
#   selftest    the power-up self tests and the context made with them
#
# Each layer is an object library. For each layer a shared check library is
# linked from it and the layers below with no undefined symbol allowed, so a
# call from a layer to one above it fails to link (morv_add_layer, in
# cmake/morv.cmake). morv_crypto, the static library that the other
# components and the core link, is the union of the layers.
#
# A source belongs to the layer of its folder, except the files listed in
# MORV_CRYPTO_FILE_LAYERS and the numbered calls of a family (*_module.cpp),
# which belong to the interface layer. A folder missing from the lists stops
# the configuration.
set(MORV_CRYPTO_LAYERS primitives tables services interface selftest)
set(MORV_CRYPTO_FOLDERS_primitives aes aria des seed rc2 rc4 md5 sha1 sha2 has160 bn util ber common)
set(MORV_CRYPTO_FOLDERS_tables digest)
set(MORV_CRYPTO_FOLDERS_services drbg hmac rsa dh)
set(MORV_CRYPTO_FOLDERS_interface module)
set(MORV_CRYPTO_FOLDERS_selftest selftest)
set(MORV_CRYPTO_FILE_LAYERS
    cipher/table.cpp tables
    cipher/cipher.cpp interface
    bn/bn_mont.cpp services)

set(crypto_dir ${CMAKE_SOURCE_DIR}/crypto)
file(GLOB_RECURSE crypto_sources CONFIGURE_DEPENDS RELATIVE ${crypto_dir} ${crypto_dir}/*.cpp ${crypto_dir}/*.c)
foreach(layer IN LISTS MORV_CRYPTO_LAYERS)
  set(crypto_layer_${layer})
endforeach()
foreach(src IN LISTS crypto_sources)
  set(layer "")
  list(FIND MORV_CRYPTO_FILE_LAYERS ${src} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET MORV_CRYPTO_FILE_LAYERS ${at} layer)
  elseif(src MATCHES "_module\\.(cpp|c)$")
    set(layer interface)
  else()
    morv_folder_layer(layer ${src} MORV_CRYPTO_LAYERS MORV_CRYPTO_FOLDERS_)
  endif()
  list(APPEND crypto_layer_${layer} ${crypto_dir}/${src})
endforeach()

set(crypto_objects)
foreach(layer IN LISTS MORV_CRYPTO_LAYERS)
  morv_add_layer(morv_crypto_${layer} crypto_objects SOURCES ${crypto_layer_${layer}})
  target_include_directories(morv_crypto_${layer} PUBLIC ${crypto_dir}/include PRIVATE ${crypto_dir})
endforeach()

add_library(morv_crypto STATIC ${crypto_objects})
target_include_directories(morv_crypto PUBLIC ${crypto_dir}/include PRIVATE ${crypto_dir})
morv_target_defaults(morv_crypto)
