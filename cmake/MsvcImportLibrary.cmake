# Brenlo.lib, the import library for Microsoft's linker (and lld-link), beside the DLL. LLVM's
# dlltool makes it in the MSVC format from BRENLO_CALLER_DEF; on x86, -k makes the stdcall names
# that callers refer to (_cpSendCANMsg@16) import the DLL's plain names (cpSendCANMsg).
find_program(LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(BRENLO_LIB_MACHINE i386)
else()
  set(BRENLO_LIB_MACHINE i386:x86-64)
endif()
set(BRENLO_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/Brenlo.lib)
add_custom_command(OUTPUT ${BRENLO_MSVC_IMPORT_LIBRARY}
  COMMAND ${LLVM_DLLTOOL} -m ${BRENLO_LIB_MACHINE} -k -d ${BRENLO_CALLER_DEF} -D Brenlo.dll
          -l ${BRENLO_MSVC_IMPORT_LIBRARY}
  DEPENDS Brenlo ${BRENLO_CALLER_DEF}
  COMMENT "Making the MSVC import library Brenlo.lib"
  VERBATIM)
add_custom_target(Brenlo_msvc_import_library ALL DEPENDS ${BRENLO_MSVC_IMPORT_LIBRARY})
