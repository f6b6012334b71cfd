/* Engine settings that the client might adopt, tried on the real, unchanged
 * client binary by preloading this library, so that each proposal is
 * measured before anyone changes the product.
 *
 *   LD_PRELOAD=bench-tweaks.so BENCH_TWEAKS=dns,cache,pressure,noaccel quillon
 *
 *   dns       ask for the site host's address while the splash shows
 *             (webkit_web_context_prefetch_dns)
 *   cache     cache model "document viewer" instead of "web browser"
 *   pressure  memory-pressure settings with a 256 MiB limit for the web and
 *             network processes
 *   noaccel   hardware acceleration policy "never" (no GL compositing)
 *   accel     hardware acceleration policy "always", over the client's own
 *             choice (which is "never" where no render node exists)
 *   nodns     a DNS prefetch made by the client itself left undone (the
 *             client at commit b76ad7c made one; it no longer does)
 *   early     the first page's load started before the window is shown,
 *             for a client that shows the window first (as it did up to
 *             commit 11901ff; it now loads first itself)
 *   noscript  the page script left out of the window (its version line
 *             stays), to tell what the engine keeps of a changing page
 *             from what the script adds
 *
 * The first webkit_web_view_load_uri() call, which starts the splash page,
 * is where the web view and its context exist and no web process has been
 * started yet, so that is where the settings are applied. BENCH_SITE_HOST
 * names the host to look up (default quillon.test).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int wanted(const char *name) {
  const char *list = getenv("BENCH_TWEAKS");
  size_t n = strlen(name);
  while (list && *list) {
    const char *end = strchr(list, ',');
    size_t len = end ? (size_t)(end - list) : strlen(list);
    if (len == n && strncmp(list, name, n) == 0) return 1;
    list = end ? end + 1 : NULL;
  }
  return 0;
}

/* The web processes take memory-pressure settings from a construct-only
 * property of the context, so the context is made here with them. */
WebKitWebContext *webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager *manager) {
  if (!wanted("pressure")) {
    static WebKitWebContext *(*real)(WebKitWebsiteDataManager *);
    if (!real)
      real = (WebKitWebContext * (*)(WebKitWebsiteDataManager *))
          dlsym(RTLD_NEXT, "webkit_web_context_new_with_website_data_manager");
    return real(manager);
  }
  WebKitMemoryPressureSettings *settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 256);
  /* The network process's settings must be in place before it starts. */
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  WebKitWebContext *context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                              "memory-pressure-settings", settings, NULL));
  webkit_memory_pressure_settings_free(settings);
  return context;
}

void webkit_web_context_prefetch_dns(WebKitWebContext *context, const gchar *host) {
  static void (*real)(WebKitWebContext *, const gchar *);
  if (!real) real = (void (*)(WebKitWebContext *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_context_prefetch_dns");
  if (wanted("nodns") && !getenv("BENCH_TWEAKS_OWN_DNS")) return;
  real(context, host);
}

static GtkWidget *deferred_window;
static int first_load_done;

void gtk_widget_show_all(GtkWidget *widget) {
  static void (*real)(GtkWidget *);
  if (!real) real = (void (*)(GtkWidget *))dlsym(RTLD_NEXT, "gtk_widget_show_all");
  if (wanted("early") && !first_load_done && GTK_IS_WINDOW(widget) &&
      WEBKIT_IS_WEB_VIEW(gtk_bin_get_child(GTK_BIN(widget)))) {
    deferred_window = widget;
    return;
  }
  real(widget);
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*real)(WebKitWebView *, const gchar *);
  static int applied;
  if (!real) real = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!applied) {
    applied = 1;
    WebKitWebContext *context = webkit_web_view_get_context(view);
    if (wanted("cache")) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (wanted("accel"))
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    if (wanted("noaccel"))
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (wanted("dns")) {
      const char *host = getenv("BENCH_SITE_HOST");
      setenv("BENCH_TWEAKS_OWN_DNS", "1", 1);
      webkit_web_context_prefetch_dns(context, host && *host ? host : "quillon.test");
      unsetenv("BENCH_TWEAKS_OWN_DNS");
    }
  }
  real(view, uri);
  if (!first_load_done) {
    first_load_done = 1;
    if (deferred_window) gtk_widget_show_all(deferred_window);
  }
}

WebKitUserScript *webkit_user_script_new(const gchar *source, WebKitUserContentInjectedFrames frames,
                                         WebKitUserScriptInjectionTime time, const gchar *const *allow,
                                         const gchar *const *block) {
  static WebKitUserScript *(*real)(const gchar *, WebKitUserContentInjectedFrames, WebKitUserScriptInjectionTime,
                                   const gchar *const *, const gchar *const *);
  if (!real)
    real =
        (WebKitUserScript * (*)(const gchar *, WebKitUserContentInjectedFrames, WebKitUserScriptInjectionTime,
                                const gchar *const *, const gchar *const *)) dlsym(RTLD_NEXT, "webkit_user_script_new");
  if (wanted("noscript") && strstr(source, "applyClientTweaks")) source = "";
  return real(source, frames, time, allow, block);
}
