# AddressSanitizer + UndefinedBehaviorSanitizer for every project target.
add_library(vistrel_sanitizers INTERFACE)
if(VISTREL_SANITIZE)
  target_compile_options(vistrel_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vistrel_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
