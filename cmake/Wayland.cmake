# Client code for Wayland protocols: wayland_client_protocols(TARGET xml...)
# makes an object library TARGET of the generated C (built without our
# warnings) whose headers are on the include path of whatever links it.
function(wayland_client_protocols target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(headers)
  set(code)
  foreach(xml IN LISTS ARGN)
    get_filename_component(base ${xml} NAME_WE)
    add_custom_command(OUTPUT ${dir}/${base}-client-protocol.h ${dir}/${base}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/${base}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${base}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND headers ${dir}/${base}-client-protocol.h)
    list(APPEND code ${dir}/${base}-protocol.c)
  endforeach()
  add_library(${target} OBJECT ${code} ${headers})
  target_include_directories(${target} INTERFACE ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
