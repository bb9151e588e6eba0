# brenlo_sanitizers: what the native tests, the fuzz programs and the portable parts they run are
# built with. AddressSanitizer and UndefinedBehaviorSanitizer under BRENLO_SANITIZE (native preset)
# and BRENLO_FUZZ (fuzz preset, with libFuzzer's coverage hooks; only the fuzz programs link its
# main); nothing otherwise. A part links it PUBLIC, so whatever links the part is built alike.
add_library(brenlo_sanitizers INTERFACE)
if(BRENLO_SANITIZE OR BRENLO_FUZZ)
  target_compile_options(brenlo_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brenlo_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(BRENLO_FUZZ)
  target_compile_options(brenlo_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
