# The splash page's first frame, in the figures that both the page and the
# main window's own first paint (src/app/main_window.cpp) are made from, so
# that the window shows what the page will show, pixel for pixel, before the
# page is up. The logo is a picture (tools/make-icons.py draws it, opaque on
# this background) that the page shows as it is and the window copies.

set(QUILLON_SPLASH_BACKGROUND "ffffff")  # the page's background, RRGGBB
# The same in a dark appearance (the page's prefers-color-scheme: dark).
set(QUILLON_SPLASH_BACKGROUND_DARK "0f172a")
set(QUILLON_SPLASH_LOGO 90)              # the logo's width and height, CSS pixels
# The card's height in its loading state: logo 90, gap 20, wordmark 30, gap
# 20, underline 3, gap 20, spinner margin 6, ring 26, gap 14, status 19. The
# card is centred, so the logo's top lies half of it above the centre.
set(QUILLON_SPLASH_CARD 248)
# At this content height or less the page shows a smaller card instead.
set(QUILLON_SPLASH_SHORT 560)

# quillon_base64(FILE OUT): the file's bytes in base64, for a data: URL.
function(quillon_base64 file out)
  file(READ ${file} hex HEX)
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(text "")
  set(i 0)
  while(i LESS length)
    # Three bytes (six hex digits) make four characters; a short last group
    # is padded with zero bits and its missing characters with "=".
    string(SUBSTRING "${hex}" ${i} 6 group)
    string(LENGTH "${group}" got)
    string(SUBSTRING "${group}000000" 0 6 group)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${digits}" ${index} 1 digit)
      string(APPEND text "${digit}")
    endforeach()
    if(got EQUAL 2)
      string(REGEX REPLACE "..$" "==" text "${text}")
    elseif(got EQUAL 4)
      string(REGEX REPLACE ".$" "=" text "${text}")
    endif()
    math(EXPR i "${i} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(splash_logo ${CMAKE_SOURCE_DIR}/frontend-fallback/splash-logo.png)
set(splash_logo_2x ${CMAKE_SOURCE_DIR}/frontend-fallback/splash-logo@2x.png)
set(splash_logo_dark ${CMAKE_SOURCE_DIR}/frontend-fallback/splash-logo-dark.png)
set(splash_logo_dark_2x ${CMAKE_SOURCE_DIR}/frontend-fallback/splash-logo-dark@2x.png)
quillon_base64(${splash_logo} QUILLON_SPLASH_LOGO_1X)
quillon_base64(${splash_logo_2x} QUILLON_SPLASH_LOGO_2X)
quillon_base64(${splash_logo_dark} QUILLON_SPLASH_LOGO_DARK_1X)
quillon_base64(${splash_logo_dark_2x} QUILLON_SPLASH_LOGO_DARK_2X)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${splash_logo} ${splash_logo_2x} ${splash_logo_dark}
                                                                ${splash_logo_dark_2x})
configure_file(src/app/splash_frame.h.in ${CMAKE_BINARY_DIR}/generated/app/splash_frame.h @ONLY)
quillon_embed(bytes splash_logo.cpp quillon::embedded::SPLASH_LOGO ${splash_logo})
quillon_embed(bytes splash_logo_2x.cpp quillon::embedded::SPLASH_LOGO_2X ${splash_logo_2x})
quillon_embed(bytes splash_logo_dark.cpp quillon::embedded::SPLASH_LOGO_DARK ${splash_logo_dark})
quillon_embed(bytes splash_logo_dark_2x.cpp quillon::embedded::SPLASH_LOGO_DARK_2X ${splash_logo_dark_2x})
