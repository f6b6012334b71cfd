/* Watches an X display for the first application window and reports, with
 * wall-clock times, when it is mapped and when its pixels first show
 * anything but a single flat colour. A browser that opens on a blank window
 * and paints later is then timed at the moment the user sees something, the
 * same way for every program, without any hook inside the program.
 *
 *   xwatch            (DISPLAY from the environment)
 *
 * Output, one line per event, flushed at once:
 *   ready <t>                      watching
 *   map <t> <window> <w> <h> <class>  an application's top-level window was mapped
 *   paint <t> <window> <changed>   its content is not one flat colour any more
 *                                  (<changed>: sampled pixels unlike the corner)
 *
 * The window is checked on every Damage report and, because some toolkits
 * draw into child windows whose damage the top level does not see, on a
 * short timer until it is no longer flat. Times are CLOCK_REALTIME seconds,
 * comparable with Python's time.time().
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#define MAX_WATCHED 64
/* How often a window that is still flat is looked at again between Damage
 * reports (XWATCH_POLL_MS overrides; 0 relies on Damage alone). */
static int poll_ms = 8;

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0; /* windows come and go while we look at them */
}

struct watched {
  Window win;
  Damage damage;
  int painted;
};

static struct watched watched[MAX_WATCHED];
static int n_watched;

/* One shared-memory image as large as the screen, so that looking at a
 * window costs the server a copy and us no socket traffic. */
static XImage *shm_image;
static XShmSegmentInfo shm_info;

static void setup_shm(Display *d) {
  if (!XShmQueryExtension(d)) return;
  Screen *s = DefaultScreenOfDisplay(d);
  shm_image = XShmCreateImage(d, DefaultVisualOfScreen(s), (unsigned)DefaultDepthOfScreen(s), ZPixmap, NULL, &shm_info,
                              (unsigned)WidthOfScreen(s), (unsigned)HeightOfScreen(s));
  if (!shm_image) return;
  shm_info.shmid = shmget(IPC_PRIVATE, (size_t)shm_image->bytes_per_line * (size_t)shm_image->height, IPC_CREAT | 0600);
  shm_info.shmaddr = shm_image->data = shmat(shm_info.shmid, NULL, 0);
  shm_info.readOnly = False;
  if (shm_info.shmaddr == (void *)-1 || !XShmAttach(d, &shm_info)) {
    XDestroyImage(shm_image);
    shm_image = NULL;
    return;
  }
  XSync(d, False);
  shmctl(shm_info.shmid, IPC_RMID, NULL); /* freed when both sides detach */
}

/* Pixels of the window that differ from its top-left pixel, looking at every
 * second pixel of every second row (text and icons are larger than that), or
 * -1 when it cannot be read (unmapped, gone). */
static long changed_pixels(Display *d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return -1;
  XImage *img = NULL;
  int width = a.width, height = a.height;
  if (shm_image && width <= shm_image->width && height <= shm_image->height) {
    /* The server writes rows as long as the window is wide. */
    shm_image->width = width;
    shm_image->height = height;
    shm_image->bytes_per_line = ((width * shm_image->bits_per_pixel + 31) / 32) * 4;
    if (XShmGetImage(d, w, shm_image, 0, 0, AllPlanes)) img = shm_image;
  }
  if (!img) img = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!img) return -1;
  long changed = 0;
  unsigned long first = XGetPixel(img, 0, 0) & 0xffffff;
  for (int y = 0; y < height; y += 2) {
    if (img->bits_per_pixel == 32) {
      const unsigned int *row = (const unsigned int *)(img->data + (long)y * img->bytes_per_line);
      for (int x = 0; x < width; x += 2) changed += (row[x] & 0xffffff) != first;
    } else {
      for (int x = 0; x < width; x += 2) changed += (XGetPixel(img, x, y) & 0xffffff) != first;
    }
  }
  if (img != shm_image) XDestroyImage(img);
  return changed;
}

static void check(Display *d, struct watched *w) {
  if (w->painted) return;
  long changed = changed_pixels(d, w->win);
  if (changed > 0) {
    w->painted = 1;
    printf("paint %.6f 0x%lx %ld\n", now(), w->win, changed);
    fflush(stdout);
    if (w->damage) {
      XDamageDestroy(d, w->damage);
      w->damage = 0;
    }
  }
}

static void on_map(Display *d, Window win, int damage_ok) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, win, &a) || a.override_redirect || a.width < 64 || a.height < 64) return;
  /* Applications name their top levels; the window manager's frames carry
   * no class, so they are left out. */
  XClassHint hint = {0};
  if (!XGetClassHint(d, win, &hint)) return;
  char class_name[128];
  snprintf(class_name, sizeof class_name, "%s", hint.res_class ? hint.res_class : "?");
  for (char *c = class_name; *c; c++)
    if (*c == ' ') *c = '_';
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  for (int i = 0; i < n_watched; i++)
    if (watched[i].win == win) return;
  if (n_watched == MAX_WATCHED) return;
  struct watched *w = &watched[n_watched++];
  w->win = win;
  w->painted = 0;
  w->damage = damage_ok ? XDamageCreate(d, win, XDamageReportNonEmpty) : 0;
  printf("map %.6f 0x%lx %d %d %s\n", now(), win, a.width, a.height, class_name);
  fflush(stdout);
  check(d, w);
}

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xwatch: cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const char *poll_env = getenv("XWATCH_POLL_MS");
  if (poll_env) poll_ms = atoi(poll_env);
  int damage_event = 0, damage_error = 0;
  int damage_ok = XDamageQueryExtension(d, &damage_event, &damage_error);
  setup_shm(d);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  printf("ready %.6f\n", now());
  fflush(stdout);

  struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    int pending_flat = 0;
    for (int i = 0; i < n_watched; i++) pending_flat |= !watched[i].painted;
    if (!XPending(d)) poll(&pfd, 1, pending_flat && poll_ms > 0 ? poll_ms : -1);
    if (!XPending(d)) {
      for (int i = 0; i < n_watched; i++) check(d, &watched[i]);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == CreateNotify) {
      /* Follow the new top level so its own MapNotify reaches us even after
       * the window manager re-parents it into a frame. */
      XSelectInput(d, ev.xcreatewindow.window, StructureNotifyMask);
    } else if (ev.type == DestroyNotify || ev.type == UnmapNotify) {
      /* X reuses window ids across clients: forget the window, so a later
       * program's window with the same id is timed afresh. */
      Window gone = ev.type == DestroyNotify ? ev.xdestroywindow.window : ev.xunmap.window;
      for (int i = 0; i < n_watched; i++) {
        if (watched[i].win != gone) continue;
        if (watched[i].damage) XDamageDestroy(d, watched[i].damage);
        watched[i] = watched[--n_watched];
        break;
      }
    } else if (ev.type == MapNotify) {
      on_map(d, ev.xmap.window, damage_ok);
    } else if (damage_ok && ev.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent *de = (XDamageNotifyEvent *)&ev;
      for (int i = 0; i < n_watched; i++) {
        if (watched[i].win == de->drawable && watched[i].damage) {
          XDamageSubtract(d, watched[i].damage, None, None);
          check(d, &watched[i]);
        }
      }
    }
  }
}
