# What the Windows builds set before any part: the resource compiler and the version header the
# resource files include, programs that carry their runtime, reproducible images, and the Wine
# harness with the one card the library's and tlvctl's Wine tests share.
enable_language(RC)
math(EXPR BRENLO_VERSION_MAJOR_NUMBER "${PROJECT_VERSION_MAJOR}")
math(EXPR BRENLO_VERSION_MINOR_NUMBER "${PROJECT_VERSION_MINOR}")
set(BRENLO_VERSION_HEADER_DIR ${CMAKE_BINARY_DIR}/generated)
# LICENSE.txt carries the same line; tests/dist checks both.
set(BRENLO_COPYRIGHT "Copyright (c) 2026 Tolvane")
configure_file(${CMAKE_CURRENT_LIST_DIR}/brenlo_version.h.in ${BRENLO_VERSION_HEADER_DIR}/brenlo_version.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brenlo_version_info.rc ${BRENLO_VERSION_HEADER_DIR}/brenlo_version_info.rc COPYONLY)

# No libgcc, libstdc++ or winpthread DLLs beside the programs, and no link time in the images.
add_link_options(-static -Wl,--no-insert-timestamp)

include(${CMAKE_CURRENT_LIST_DIR}/WineHarness.cmake)
brenlo_wine_fixture(card)
