# Fails when portable code names a platform: a GTK, GLib, WebKit, D-Bus or
# Cocoa header, or Objective-C. Portable code is the client (src/, all of
# it) and the shell's shared half (the files directly in shell/ and in
# shell/page_api/); the backend folders beside them are where the platform
# lives. libcurl, Brotli, libpng and nlohmann/json are dependencies on every
# platform, not a platform, and stay allowed.
#
#   cmake -DROOT=SOURCE_DIR -P check_layering.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is required")
endif()

set(client_globs "")
set(shell_globs "")
foreach(extension h hpp cpp cc in m mm)
  list(APPEND client_globs "${ROOT}/src/*.${extension}")
  list(APPEND shell_globs "${ROOT}/shell/*.${extension}" "${ROOT}/shell/page_api/*.${extension}")
endforeach()
file(GLOB_RECURSE client ${client_globs})
file(GLOB shell ${shell_globs})

set(platform_header "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk|gdk|gdk-pixbuf|webkit|webkit2|webkitgtk|jsc|JavaScriptCore|glib|gio|gobject|gmodule|dbus|libdbusmenu-glib|libdbusmenu-gtk|libsoup|Cocoa|AppKit|Foundation|CoreFoundation|WebKit|objc)[/.-]")
# #import, and the keywords that open Objective-C declarations and blocks.
set(objective_c "^[ \t]*(#[ \t]*import|@(interface|implementation|protocol|class|end|autoreleasepool)([^A-Za-z0-9_]|$))")

set(forbidden "${platform_header}|${objective_c}")

# Lines are taken apart by hand for their numbers. As list items, a line
# holding a bracket, a backslash or a semicolon would run into the next, so
# those stand in as control characters until a line is shown.
string(ASCII 1 open_bracket)
string(ASCII 2 close_bracket)
string(ASCII 3 backslash)
string(ASCII 4 semicolon)

set(report "")
foreach(file ${client} ${shell})
  file(RELATIVE_PATH name "${ROOT}" "${file}")
  if(file MATCHES "\\.mm?$")
    string(APPEND report "\n  ${name}: Objective-C source")
    continue()
  endif()
  # The usual case, a clean file, costs one scan.
  file(STRINGS "${file}" hits REGEX "${forbidden}")
  if(NOT hits)
    continue()
  endif()
  file(READ "${file}" text)
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\\" "${backslash}" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${forbidden}")
      string(REPLACE "${open_bracket}" "[" line "${line}")
      string(REPLACE "${close_bracket}" "]" line "${line}")
      string(REPLACE "${backslash}" "\\" line "${line}")
      string(REPLACE "${semicolon}" ";" line "${line}")
      string(STRIP "${line}" line)
      string(APPEND report "\n  ${name}:${number}: ${line}")
    endif()
  endforeach()
endforeach()

if(report)
  message(FATAL_ERROR "platform code in portable files (only a backend folder such as shell/gtk3/ may hold it):${report}")
endif()
