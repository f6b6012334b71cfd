# The roots the client's native HTTPS client trusts on Linux: Mozilla's set
# as the build machine's ca-certificates ships it (the root CMakeLists.txt
# compiles them in).
file(GLOB QUILLON_SYSTEM_ROOTS CONFIGURE_DEPENDS /usr/share/ca-certificates/mozilla/*.crt)
if(NOT QUILLON_SYSTEM_ROOTS)
  message(FATAL_ERROR "no root certificates in /usr/share/ca-certificates/mozilla (install ca-certificates)")
endif()
list(SORT QUILLON_SYSTEM_ROOTS)
