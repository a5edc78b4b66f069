# The program's embedded resources: a build step packs a folder into one blob
# (format in src/platform/ResourceFormat.h) and an assembly file generated
# here links it into the section ".kavex_resources" with `.incbin`, between the
# symbols kavex_resource_blob and kavex_resource_blob_end that
# src/platform/Resources.cpp refers to (weakly, so programs without a
# resource library simply have no built-in resources).
#
# kavex_resource_library(<name> <folder>) makes an object library; a program
# links exactly one of them (kavex_resources for the product).
enable_language(ASM)

add_executable(kavex-resource-blob ${PROJECT_SOURCE_DIR}/tools/resource-blob/main.cpp)
target_include_directories(kavex-resource-blob PRIVATE ${PROJECT_SOURCE_DIR}/src)

function(kavex_resource_library name folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${name}.blob)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${name}.S)
  add_custom_command(OUTPUT ${blob}
    COMMAND kavex-resource-blob ${blob} ${folder}
    DEPENDS kavex-resource-blob ${files}
    COMMENT "Packing resources of ${folder}"
    VERBATIM)
  file(CONFIGURE OUTPUT ${asm} CONTENT [=[
    .section .kavex_resources,"a",@progbits
    .balign 16
    .globl kavex_resource_blob
    .type kavex_resource_blob, @object
kavex_resource_blob:
    .incbin "@blob@"
    .globl kavex_resource_blob_end
kavex_resource_blob_end:
    .section .note.GNU-stack,"",@progbits
]=] @ONLY)
  add_custom_target(${name}_blob DEPENDS ${blob})
  add_library(${name} OBJECT ${asm})
  add_dependencies(${name} ${name}_blob)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${blob})
endfunction()

kavex_resource_library(kavex_resources ${PROJECT_SOURCE_DIR}/resources)
