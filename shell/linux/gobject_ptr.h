// Internal to the Linux backends: a GObject reference held by a unique_ptr.
#pragma once

#include <glib-object.h>

#include <memory>

namespace shell {

template <class T>
struct GObjectDeleter {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

}  // namespace shell
