/*
 * Applies the render policy to a view and starts DNS lookups for the hosts its spec wants resolved
 * early.
 */
#include "shell/gtk/view_start.h"

#include "shell/gtk/render_policy.h"

namespace shell {

void prepare_view(WebKitWebView* view, const WindowSpec& spec) {
  apply_render_policy(view);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  for (const auto& host : spec.prefetch_hosts) webkit_web_context_prefetch_dns(context, host.c_str());
}

}  // namespace shell
