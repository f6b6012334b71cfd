// Internal to the Linux backends: the window's own first paint
// (shell/first_paint.h), painted natively from the moment the window maps
// until the web view shows the page itself.
//
// The web view draws nothing until its page has a frame, and the first frame
// it gets is often a blank one in the view's background colour, a few frames
// before the page's content. Painted beneath the view, the native frame
// would show until that blank frame and then vanish with it, to come back
// with the content. So it lies over the view, in a layer of the window's
// overlay, and stays until the view shows, where the picture is, something
// other than the plain background: the page's own picture, the very same
// pixels when the description is right. Whenever the layer is drawn, the
// view's picture of that place is looked at first; once it shows the page,
// the layer paints nothing more and goes, so the page's frame is on screen
// in that same paint. With no picture to wait for, the view's first frame of
// any kind ends the layer: its blank frame shows the background too.
//
// Should the page never draw there (a description that does not fit it),
// the layer still goes when the window leaves its first page.
//
// This is what both toolkits' layers share; each draws the layer and takes
// the view's picture its own way (its first_paint.cpp).
#pragma once

#include <backend.h>
#include <cairo.h>
#include <webkit.h>

#include <map>
#include <memory>
#include <optional>

#include "shell/first_paint.h"

namespace shell {

// Whether the engine shows pages in the desktop's dark appearance (their
// prefers-color-scheme: dark) in `widget`'s settings. WebKitGTK asks GTK:
// a dark theme preferred, a theme named dark, or GTK_THEME naming a dark
// variant.
bool appearance_is_dark(GtkWidget* widget);

class FirstPaintLayer {
 public:
  // `leave` is called, once, when the window leaves its first page.
  FirstPaintLayer(WebKitWebView* view, const FirstPaint& paint, void (*leave)(void*), void* data);
  ~FirstPaintLayer();
  FirstPaintLayer(const FirstPaintLayer&) = delete;
  FirstPaintLayer& operator=(const FirstPaintLayer&) = delete;

  // The place to look at in the view, in device pixels, for a layer of
  // `width` x `height` logical pixels at `scale` over `widget` (the layer):
  // the picture's place, or without one, the centre pixel. It also takes
  // the desktop's appearance as it is now, for what follows.
  PicturePlace probe(GtkWidget* widget, int width, int height, int scale);
  // Whether the view's picture of `at` (premultiplied ARGB32 pixels, the
  // cairo way) shows the page: with a picture there, anything but the plain
  // background; without, anything at all.
  bool shows_page(const PicturePlace& at, const unsigned char* pixels, int stride) const;
  // Paints the first frame, `at` naming where the picture goes if anywhere.
  void paint(cairo_t* cr, int scale, const PicturePlace& at);

  WebKitWebView* view() const { return view_; }  // null once it has gone
  bool done = false;                             // the page has shown, or the window has left it

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

  WebKitWebView* view_;  // weak
  FirstPaint paint_;
  FirstPaint look_;                                  // paint_ in the appearance of the last probe
  std::map<const std::uint8_t*, Surface> pictures_;  // decoded on first use
  void (*leave_)(void*);
  void* data_;
  int loads_started_ = 0;
};

}  // namespace shell
