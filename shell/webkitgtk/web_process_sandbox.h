// Internal to the GTK backends: the engine's web processes run sandboxed.
// See web_process_sandbox.cpp for the reasoning.
#pragma once

#include <webkit.h>

#include <string>

namespace shell {

// Makes the environment one the engine's sandbox can start in. Called once
// by the toolkit's builder, before any thread reads the environment.
void prepare_web_process_sandbox(const std::string& identifier);

// Whether the engine's sandbox cannot share `path` with its processes: a
// path under /var/tmp, which bubblewrap replaces with a link of its own.
bool beyond_web_process_sandbox(const std::string& path);

// Every web process the context starts runs in the engine's sandbox. Called
// when the context is made, before it starts any process.
void sandbox_web_processes(WebKitWebContext* context);

}  // namespace shell
