# Embeds every file under prompts/ into the plovet library as a generated source, so the binary
# carries its prompt fragments and reads no file at run time. The table is regenerated whenever
# a prompt file is added, removed or changed.

file(GLOB_RECURSE PROMPT_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/prompts/*)
set(PROMPTS_GENERATED ${PROJECT_BINARY_DIR}/generated/embedded_prompts.cpp)
add_custom_command(
  OUTPUT ${PROMPTS_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DPROMPTS_DIR=${PROJECT_SOURCE_DIR}/prompts -DOUTPUT=${PROMPTS_GENERATED}
          -P ${PROJECT_SOURCE_DIR}/cmake/GenerateEmbeddedPrompts.cmake
  DEPENDS ${PROMPT_FILES} ${PROJECT_SOURCE_DIR}/cmake/GenerateEmbeddedPrompts.cmake
  COMMENT "Embedding prompt fragments"
  VERBATIM)
target_sources(plovet PRIVATE ${PROMPTS_GENERATED})
