# The tree-sitter runtime (libtree-sitter-dev) and the grammars pinned in scripts/grammars.lock,
# which scripts/install-deps fetches into build-deps/grammars/<package>/. Every grammar's
# generated C (src/parser.c, src/scanner.c; one src/ per dialect in packages with several, such as
# typescript/ and tsx/) is compiled once into the static library talmeq_grammars. A grammar missing
# or of another version than the pinned one stops the configure step.

set(TALMEQ_GRAMMARS_DIR ${PROJECT_SOURCE_DIR}/build-deps/grammars CACHE PATH
    "Folder of the tree-sitter grammar packages (filled by scripts/install-deps)")
set(TALMEQ_GRAMMARS_LOCK ${PROJECT_SOURCE_DIR}/scripts/grammars.lock)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALMEQ_GRAMMARS_LOCK})

find_path(TREE_SITTER_INCLUDE_DIR tree_sitter/api.h)
# The archive where the programs link their libraries in (PLOVET_STATIC_START), else the shared one.
if(PLOVET_STATIC_START)
  find_library(TREE_SITTER_LIBRARY libtree-sitter.a)
else()
  find_library(TREE_SITTER_LIBRARY tree-sitter)
endif()
if(NOT TREE_SITTER_INCLUDE_DIR OR NOT TREE_SITTER_LIBRARY)
  message(FATAL_ERROR "The tree-sitter library is missing (Debian's libtree-sitter-dev): "
                      "run scripts/install-deps")
endif()

set(TALMEQ_GRAMMAR_SOURCES)
file(STRINGS ${TALMEQ_GRAMMARS_LOCK} grammar_lines REGEX "^[^#]")
foreach(line IN LISTS grammar_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 package)
  list(GET fields 1 version)
  list(GET fields 2 integrity)
  set(folder ${TALMEQ_GRAMMARS_DIR}/${package})
  set(pinned "")
  if(EXISTS ${folder}/.pinned)
    file(STRINGS ${folder}/.pinned pinned LIMIT_COUNT 1)
  endif()
  if(NOT pinned STREQUAL "${version} ${integrity}")
    message(FATAL_ERROR "The tree-sitter grammar ${package}@${version} is missing from "
                        "${folder} or is of another version: run scripts/install-deps")
  endif()
  file(GLOB parsers ${folder}/src/parser.c ${folder}/*/src/parser.c)
  foreach(parser IN LISTS parsers)
    get_filename_component(src ${parser} DIRECTORY)
    list(APPEND TALMEQ_GRAMMAR_SOURCES ${parser})
    if(EXISTS ${src}/scanner.c)
      list(APPEND TALMEQ_GRAMMAR_SOURCES ${src}/scanner.c)
    endif()
  endforeach()
endforeach()

add_library(talmeq_grammars STATIC ${TALMEQ_GRAMMAR_SOURCES})
# Generated code of other projects: compiled as it is, without the project's warnings, and without
# the sanitizers of the sanitizer build (its tables are tens of megabytes of constant data).
set_target_properties(talmeq_grammars PROPERTIES COMPILE_OPTIONS "-w" C_STANDARD 11)
target_link_libraries(talmeq_grammars PUBLIC ${TREE_SITTER_LIBRARY})
