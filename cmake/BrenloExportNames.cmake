# brenlo_export_names: an interface target with Brenlo.h and brenlo_export_names.h, the exported
# names of Brenlo.def (read by library/src/def_exports.sh) as one X macro
# (cmake/brenlo_export_names.h.in); the names also in the global property BRENLO_EXPORT_NAMES.
# Configuring again after an edit of the .def renews it.
set(_brenlo_def ${PROJECT_SOURCE_DIR}/library/src/Brenlo.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_brenlo_def})
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/library/src/def_exports.sh ${_brenlo_def}
  OUTPUT_VARIABLE _brenlo_exports OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _brenlo_exports "${_brenlo_exports}")
if(NOT _brenlo_exports)
  message(FATAL_ERROR "no exported name found in ${_brenlo_def}")
endif()
# The names for other folders too (the simulated library's export list).
set_property(GLOBAL PROPERTY BRENLO_EXPORT_NAMES ${_brenlo_exports})
set(_brenlo_export_calls ${_brenlo_exports})
list(TRANSFORM _brenlo_export_calls PREPEND "X(")
list(TRANSFORM _brenlo_export_calls APPEND ")")
list(JOIN _brenlo_export_calls " " BRENLO_EXPORT_X_LIST)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brenlo_export_names.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/brenlo_export_names.h @ONLY)
add_library(brenlo_export_names INTERFACE)
target_include_directories(brenlo_export_names INTERFACE
  ${CMAKE_CURRENT_BINARY_DIR}/generated ${PROJECT_SOURCE_DIR}/library/include)
