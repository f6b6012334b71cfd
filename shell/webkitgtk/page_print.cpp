// A page's print() runs the engine's print dialog, and the page waits for
// it. The engine says nothing of how the user answered, but its print
// operation tells: the one it made for the dialog goes as soon as the
// dialog is cancelled, and stays to print, then reports "finished", when
// the user prints.
#include "shell/print_throttle.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

struct PagePrints {
  PrintThrottle throttle;
  WebKitPrintOperation* open = nullptr;  // not held: watched until it goes
  bool answered = false;                 // printed, or failed to
};

void on_operation_gone(gpointer data, GObject* operation) {
  auto& prints = *static_cast<PagePrints*>(data);
  if (G_OBJECT(prints.open) != operation) return;
  if (!prints.answered) prints.throttle.cancelled(PrintThrottle::Clock::now());
  prints.open = nullptr;
}

void forget_operation(PagePrints& prints) {
  if (!prints.open) return;
  g_signal_handlers_disconnect_by_data(prints.open, &prints);
  g_object_weak_unref(G_OBJECT(prints.open), on_operation_gone, &prints);
  prints.open = nullptr;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto& prints = *static_cast<PagePrints*>(data);
  // Handled, so the engine shows nothing and the page's print() returns.
  if (!prints.throttle.may_open(PrintThrottle::Clock::now())) return TRUE;
  forget_operation(prints);
  prints.open = operation;
  prints.answered = false;
  g_object_weak_ref(G_OBJECT(operation), on_operation_gone, &prints);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                     auto& prints = *static_cast<PagePrints*>(data);
                     prints.answered = true;
                     prints.throttle.printed();
                   }),
                   &prints);
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                     static_cast<PagePrints*>(data)->answered = true;
                   }),
                   &prints);
  return FALSE;
}

}  // namespace

void limit_page_prints(WebKitWebView* view) {
  auto* prints = new PagePrints;
  g_object_set_data_full(G_OBJECT(view), "shell-page-prints", prints, [](gpointer data) {
    auto* prints = static_cast<PagePrints*>(data);
    forget_operation(*prints);
    delete prints;
  });
  g_signal_connect(view, "print", G_CALLBACK(on_print), prints);
}

}  // namespace shell
