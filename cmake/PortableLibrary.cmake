# brenlo_portable_library(NAME OBJECT|STATIC SOURCES... [INCLUDES dir...] [LINK target...]
#                         [PARTS part...] [DEFINITIONS def...]
#                         [OPTIONS option...])
#
# A portable part, in the kinds its users need. NAME is built as this tree builds its tests and
# fuzz programs (with the sanitizers where the preset asks for them). NAME_shipped is what the
# programs users run and load are made of (libBrenlo.so, which python3 and mono load, and tlvctl
# on Linux): position independent and without the sanitizers. Where the tree has no sanitizers the
# two are one build, and NAME_shipped names NAME. Both are left out of "all": a kind of build
# compiles a part only for the programs that link it.
#
# INCLUDES, DEFINITIONS and LINK are public and the same for both; each PART (another portable
# library) is linked in the same kind. OPTIONS are private compile options.
function(brenlo_portable_library name type)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LINK;PARTS;DEFINITIONS;OPTIONS" ${ARGN})
  set(shipped ${name})
  if(BRENLO_SANITIZE OR BRENLO_FUZZ)
    set(shipped ${name}_shipped)
  endif()
  set(kinds ${name} ${shipped})
  list(REMOVE_DUPLICATES kinds)
  foreach(kind ${kinds})
    add_library(${kind} ${type} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_include_directories(${kind} PUBLIC ${ARG_INCLUDES})
    target_compile_definitions(${kind} PUBLIC ${ARG_DEFINITIONS})
    target_compile_options(${kind} PRIVATE ${ARG_OPTIONS})
    set(parts ${ARG_PARTS})
    if(kind STREQUAL name)
      target_link_libraries(${kind} PUBLIC brenlo_sanitizers)
    else()
      list(TRANSFORM parts APPEND _shipped)
    endif()
    target_link_libraries(${kind} PUBLIC ${ARG_LINK} ${parts})
  endforeach()
  set_target_properties(${shipped} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(shipped STREQUAL name)
    add_library(${name}_shipped ALIAS ${name})
  endif()
endfunction()
