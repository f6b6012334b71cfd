# Configures the source tree afresh with the generator a plain `cmake` picks
# on Linux (Unix Makefiles) and builds the client, so that a build that only
# works under Ninja is caught: Ninja makes the folders of every rule's
# outputs, for one, and Make does not.
#
#   cmake -DSOURCE=DIR -DSCRATCH=DIR [-DCXX=...] [-DCC=...] -P check_default_generator.cmake
#
# SCRATCH is emptied first and removed again when the build succeeds; after
# a failure it is kept for a look.
foreach(var SOURCE SCRATCH)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is required")
  endif()
endforeach()

include(ProcessorCount)
ProcessorCount(cores)
if(cores EQUAL 0 OR cores GREATER 4)
  set(cores 4)
endif()

set(toolchain "")
if(CXX)
  list(APPEND toolchain -DCMAKE_CXX_COMPILER=${CXX})
endif()
if(CC)
  list(APPEND toolchain -DCMAKE_C_COMPILER=${CC})
endif()

file(REMOVE_RECURSE ${SCRATCH})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G "Unix Makefiles" ${toolchain}
          -DQUILLON_SITE_ORIGIN=https://quillon.test
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with Unix Makefiles failed (${status}); see ${SCRATCH}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${SCRATCH} --target quillon -j ${cores}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the client with Unix Makefiles failed (${status}); see ${SCRATCH}")
endif()
if(NOT EXISTS ${SCRATCH}/quillon)
  message(FATAL_ERROR "the build succeeded but made no ${SCRATCH}/quillon")
endif()

file(REMOVE_RECURSE ${SCRATCH})
