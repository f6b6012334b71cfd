# Compiles project files into the client through tools/embed.cpp.
add_executable(quillon_embed tools/embed.cpp)
target_link_libraries(quillon_embed PRIVATE PkgConfig::BROTLI PkgConfig::PNG)
# The generator runs at build time on the build machine; sanitizers only slow it.
target_compile_options(quillon_embed PRIVATE -fno-sanitize=all)
target_link_options(quillon_embed PRIVATE -fno-sanitize=all)

set(QUILLON_EMBEDDED_SOURCES "")

# quillon_embed(MODE OUTPUT SYMBOL INPUT...)
function(quillon_embed mode output symbol)
  set(out ${CMAKE_BINARY_DIR}/generated/embedded/${output})
  set(args "")
  set(deps "")
  foreach(input ${ARGN})
    if(mode STREQUAL "pages")
      string(REGEX REPLACE "^[^=]*=" "" file "${input}")
      list(APPEND deps ${file})
      list(APPEND args ${input})
    elseif(mode STREQUAL "icon-sizes" AND input MATCHES "^[0-9]+$")
      list(APPEND args ${input})
    else()
      if(NOT IS_ABSOLUTE ${input})
        set(input ${CMAKE_SOURCE_DIR}/${input})
      endif()
      list(APPEND deps ${input})
      list(APPEND args ${input})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND quillon_embed ${mode} ${out} ${symbol} ${args}
    DEPENDS quillon_embed ${deps}
    COMMENT "Embedding ${output}"
    VERBATIM)
  set(QUILLON_EMBEDDED_SOURCES ${QUILLON_EMBEDDED_SOURCES} ${out} PARENT_SCOPE)
endfunction()

# Text for an HTML text node or attribute value.
function(quillon_html_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "'" "&#39;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text for the inside of a JavaScript string literal within an inline script.
function(quillon_js_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "'" "\\'" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "<" "\\x3C" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
