# Common settings for every target of the project.

find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
find_library(LDAP_LIBRARY ldap REQUIRED)
find_library(LBER_LIBRARY lber REQUIRED)

configure_file(${CMAKE_SOURCE_DIR}/cmake/morv_config.h.in ${CMAKE_BINARY_DIR}/generated/morv_config.h @ONLY)

set(MORV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# morv_target_defaults(<target>): warnings, hidden visibility, the export macro,
# the build configuration header and, when asked for, the sanitizers.
function(morv_target_defaults tgt)
  get_target_property(kind ${tgt} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${tgt} PRIVATE -Wall -Wextra)
  set_target_properties(${tgt} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${tgt} PRIVATE "MORV_EXPORT=__attribute__((visibility(\"default\")))")
  target_include_directories(${tgt} PRIVATE ${CMAKE_BINARY_DIR}/generated)
  if(MORV_SANITIZE)
    target_compile_options(${tgt} PRIVATE ${MORV_SANITIZER_FLAGS})
    target_link_options(${tgt} PRIVATE ${MORV_SANITIZER_FLAGS})
  endif()
endfunction()

# morv_add_subsystem(<target> <folder>): one static library per subsystem, made
# of every .c/.cpp file below <folder> (except those listed after EXCLUDE);
# <folder>/include is what other subsystems may include, the rest is private.
function(morv_add_subsystem tgt dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(APPEND srcs ${ARG_EXTRA_SOURCES})
  if(srcs)
    add_library(${tgt} STATIC ${srcs})
    target_include_directories(${tgt}
      PUBLIC ${CMAKE_SOURCE_DIR}/${dir}/include
      PRIVATE ${CMAKE_SOURCE_DIR}/${dir})
    morv_target_defaults(${tgt})
  else()
    add_library(${tgt} INTERFACE)
    target_include_directories(${tgt} INTERFACE ${CMAKE_SOURCE_DIR}/${dir}/include)
  endif()
endfunction()

# Export lists: every file named exports.txt below a subsystem of the core lists
# the C names MORVModuleVZ.so exports, one per line ('#' starts a comment).
# Generated lists are registered with morv_register_export_list().
function(morv_register_export_list file)
  set_property(GLOBAL APPEND PROPERTY MORV_CORE_EXPORT_LISTS ${file})
endfunction()

# morv_link(<target> <deps>...): PUBLIC dependencies of a subsystem library
# (INTERFACE while the subsystem has no sources yet).
function(morv_link tgt)
  get_target_property(kind ${tgt} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${tgt} INTERFACE ${ARGN})
  else()
    target_link_libraries(${tgt} PUBLIC ${ARGN})
  endif()
endfunction()

# morv_folder_layer(<out> <source> <layers> <prefix>): the layer, among the
# names in the list variable <layers>, whose folder list <prefix><layer>
# holds the first folder of <source> (a path relative to the module's
# folder); the configuration stops when there is none.
function(morv_folder_layer out src layers prefix)
  string(REGEX REPLACE "/.*" "" folder ${src})
  foreach(l IN LISTS ${layers})
    if(folder IN_LIST ${prefix}${l})
      set(${out} ${l} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${src}: its folder is in none of the layers ${prefix}*")
endfunction()

# morv_add_layer(<target> <objects-var> SOURCES <files>... [LINK <libraries>...]):
# one layer of a component built in layers that call one way only. <target>
# is an object library of the sources. <objects-var> names the caller's list
# of the objects of the layers below; this layer's objects are appended to it.
# <target>_check, a shared library of that whole list linked with LINK and no
# undefined symbol allowed, is the check: a call from a layer to one above it
# (or to a library it was not given) fails to link.
function(morv_add_layer tgt objects_var)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${tgt} OBJECT ${ARG_SOURCES})
  morv_target_defaults(${tgt})
  set(objects ${${objects_var}} $<TARGET_OBJECTS:${tgt}>)
  add_library(${tgt}_check SHARED ${objects})
  morv_target_defaults(${tgt}_check)
  target_link_libraries(${tgt}_check PRIVATE ${ARG_LINK})
  target_link_options(${tgt}_check PRIVATE -Wl,--no-undefined)
  set_target_properties(${tgt}_check PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-checks)
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()
