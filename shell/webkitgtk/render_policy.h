// How the web view composites: with the GPU where the machine has one it
// can use, without GL where GL would be emulated on the CPU.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Whether `dri_dir` holds a render node (renderD*) this process may open.
bool has_usable_render_node(const std::string& dri_dir = "/dev/dri");

// Without a render node, Mesa renders the engine's GL compositing in
// software: a third more memory and several seconds of CPU after each load,
// for nothing on screen that the non-GL path does not draw as well.
void apply_render_policy(WebKitWebView* view);

}  // namespace shell
