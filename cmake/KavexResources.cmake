# The program's embedded resources: a build step packs a folder into one blob
# (format in src/platform/ResourceFormat.h) and an assembly file generated
# here links it into the section ".kavex_resources" with `.incbin`, between the
# symbols kavex_resource_blob and kavex_resource_blob_end that
# src/platform/Resources.cpp refers to (weakly, so programs without a
# resource library simply have no built-in resources).
#
# kavex_resource_library(<name> <folder> [GENERATED <file>...]) makes an
# object library; a program links exactly one of them (kavex_resources for the
# product). GENERATED names files the build makes itself (in the build
# folder, never committed); each is packed under its own file name beside the
# folder's files. Whoever makes such a file also adds a target-level
# dependency of <name>_blob on the target that makes it.
enable_language(ASM)

# kavex_incbin_asm(<asm> <section> <symbol> <file>) writes an assembly file
# that places the bytes of <file> in <section> between the symbols <symbol>
# and <symbol>_end.
function(kavex_incbin_asm asm section symbol file)
  file(CONFIGURE OUTPUT ${asm} CONTENT [=[
    .section @section@,"a",@progbits
    .balign 16
    .globl @symbol@
    .type @symbol@, @object
@symbol@:
    .incbin "@file@"
    .globl @symbol@_end
@symbol@_end:
    .section .note.GNU-stack,"",@progbits
]=] @ONLY)
endfunction()

add_executable(kavex-resource-blob ${PROJECT_SOURCE_DIR}/tools/resource-blob/main.cpp)
target_include_directories(kavex-resource-blob PRIVATE ${PROJECT_SOURCE_DIR}/src)

function(kavex_resource_library name folder)
  cmake_parse_arguments(A "" "" "GENERATED" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${name}.blob)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${name}.S)
  # Generated files are gathered in a folder of their own, which the packer
  # reads after the source folder.
  set(extra_folder)
  set(extra_copies)
  if(A_GENERATED)
    set(extra_folder ${CMAKE_CURRENT_BINARY_DIR}/${name}.generated)
    list(APPEND extra_copies COMMAND ${CMAKE_COMMAND} -E rm -rf ${extra_folder})
    foreach(generated IN LISTS A_GENERATED)
      get_filename_component(generated_name ${generated} NAME)
      list(APPEND extra_copies COMMAND ${CMAKE_COMMAND} -E copy ${generated} ${extra_folder}/${generated_name})
    endforeach()
  endif()
  add_custom_command(OUTPUT ${blob}
    ${extra_copies}
    COMMAND kavex-resource-blob ${blob} ${folder} ${extra_folder}
    DEPENDS kavex-resource-blob ${files} ${A_GENERATED}
    COMMENT "Packing resources of ${folder}"
    VERBATIM)
  kavex_incbin_asm(${asm} .kavex_resources kavex_resource_blob ${blob})
  add_custom_target(${name}_blob DEPENDS ${blob})
  add_library(${name} OBJECT ${asm})
  add_dependencies(${name} ${name}_blob)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${blob})
endfunction()

# The demo game loader, signed and packed as a zlib block by demo/CMakeLists.txt.
set(KAVEX_DEMO_LOADER_BLOCK ${PROJECT_BINARY_DIR}/demo/loader/KAVEX3D.LOD)
kavex_resource_library(kavex_resources ${PROJECT_SOURCE_DIR}/resources GENERATED ${KAVEX_DEMO_LOADER_BLOCK})
