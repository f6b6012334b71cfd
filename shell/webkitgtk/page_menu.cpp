// The page's context menu and spell checking.
//
// The engine's own menu stays: its "Open Link/Image in New Window" items ask
// for a new window, which the window routes as it routes any (see "create"
// in web_view.cpp), and "Download Link/Image" go to the downloads. The
// inspector is not part of the product, so its item never shows.
#include <set>
#include <string>
#include <vector>

#include "shell/webkitgtk/web_view.h"

namespace shell {

void install_page_menu(WindowEntry& entry) {
  g_signal_connect(
      entry.view, "context-menu",
#if SHELL_WEBKIT_6
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) -> gboolean {
#else
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
#endif
        GList* items = g_list_copy(webkit_context_menu_get_items(menu));
        for (GList* it = items; it; it = it->next) {
          auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
          if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
            webkit_context_menu_remove(menu, item);
          }
        }
        g_list_free(items);
        return FALSE;
      }),
      nullptr);
}

// The user's languages, from the locale settings (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), as the spell checker names dictionaries: "en_US",
// "de_DE". A language without a dictionary on the system is skipped by the
// engine, so listing one costs nothing.
void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> languages;
  std::set<std::string> seen;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string lang = *name;
    if (lang == "C" || lang == "POSIX" || lang.find_first_of(".@") != std::string::npos) continue;
    if (seen.insert(lang).second) languages.push_back(lang);
  }
  std::vector<const char*> list;
  list.reserve(languages.size() + 1);
  for (const auto& l : languages) list.push_back(l.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  if (languages.empty()) return;  // the engine's default: the locale's
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace shell
