# Every target of the project links this, so the warning set is really on.
add_library(vistrel_warnings INTERFACE)
target_compile_options(vistrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference)

# Hardening as Debian builds its packages: checked string and memory calls,
# and relocations made read-only at start. Not under the sanitizers, which
# replace those checks with their own.
if(NOT VISTREL_SANITIZE)
  target_compile_definitions(vistrel_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(vistrel_warnings INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
