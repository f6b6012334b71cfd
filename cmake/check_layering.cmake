# Fails when portable code names a platform: a GTK, GLib, WebKit, D-Bus or
# Cocoa header, or Objective-C. The compile catches most of it first (the
# portable core and the client build with no platform package's include
# path); this check is for what no portable compile sees: a shell/ header
# that only backend files include, Apple's frameworks (on macOS's default
# search path, so they would compile anywhere there), and Objective-C
# (#import compiles in C++, and .m/.mm files are no portable target's). Portable code is the client (src/, all of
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

# The backend contract is one list (shell/backend_contract.cmake), and each
# header on it says so in its first line: a header with the marker is on
# the list, and one on the list has the marker.
include(${ROOT}/shell/backend_contract.cmake)
file(GLOB headers RELATIVE ${ROOT}/shell ${ROOT}/shell/*.h)
set(report "")
foreach(header ${headers})
  file(STRINGS ${ROOT}/shell/${header} first LIMIT_COUNT 1)
  set(marked OFF)
  if(first STREQUAL QUILLON_BACKEND_CONTRACT_MARKER)
    set(marked ON)
  endif()
  set(listed OFF)
  if(header IN_LIST QUILLON_BACKEND_CONTRACT)
    set(listed ON)
  endif()
  if(marked AND NOT listed)
    string(APPEND report "\n  shell/${header}: marked, but not in shell/backend_contract.cmake")
  elseif(listed AND NOT marked)
    string(APPEND report "\n  shell/${header}: in shell/backend_contract.cmake, but its first line is not the marker")
  endif()
endforeach()
foreach(header ${QUILLON_BACKEND_CONTRACT})
  if(NOT EXISTS ${ROOT}/shell/${header})
    string(APPEND report "\n  shell/${header}: in shell/backend_contract.cmake, but not there")
  endif()
endforeach()
if(report)
  message(FATAL_ERROR "the backend contract's list and its headers disagree:${report}")
endif()
