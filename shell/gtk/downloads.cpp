// Downloads: every download is saved in the user's download folder under a
// name of its own (an existing file is never overwritten), written to a
// temporary ".part" name beside it and renamed when complete, and shown at
// the bottom of its window with its progress, then "打开" and
// "打开所在文件夹", or the reason it failed. Closing the window (quitting
// included) cancels what is still running and removes its partial file.
#include <errno.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "shell/download_name.h"
#include "shell/gtk/window_parts.h"
#include "shell/webkit/site_data.h"

namespace shell {
namespace {

constexpr const char* DOWNLOADS_KEY = "shell-download-bar";
constexpr const char* PART_SUFFIX = ".part";
// The engine writes a download to this beside its destination and renames
// it when done; a download cut short may leave it behind.
constexpr const char* ENGINE_SUFFIX = ".wkdownload";

struct DownloadBar;

struct Download {
  DownloadBar* bar = nullptr;
  WebKitDownload* download = nullptr;  // a reference of ours
  std::string final_path, temp_path;
  bool running = true, failed = false;
  GtkWidget* row = nullptr;
  GtkWidget* name = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* folder = nullptr;
  GtkWidget* cancel = nullptr;
};

struct DownloadBar {
  GtkWidget* revealer = nullptr;
  GtkWidget* list = nullptr;
  std::vector<Download*> downloads;
};

// Final and temporary names that a running download has claimed, so two
// downloads of the same name at once get different ones.
std::set<std::string>& claimed() {
  static std::set<std::string> names;
  return names;
}

bool exists(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK);
}

std::string download_dir() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::string base_name(const std::string& path) {
  g_autofree char* base = g_path_get_basename(path.c_str());
  return base;
}

void open_uri_for(const std::string& path) {
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

void remove_partial(const Download& d) {
  if (d.temp_path.empty()) return;
  g_unlink(d.temp_path.c_str());
  g_unlink((d.temp_path + ENGINE_SUFFIX).c_str());
}

void release(Download& d) {
  claimed().erase(d.final_path);
  claimed().erase(d.temp_path);
}

void forget(Download* d) {
  auto& list = d->bar->downloads;
  std::erase(list, d);
  g_signal_handlers_disconnect_by_data(d->download, d);
  g_object_unref(d->download);
  if (d->row) gtk_widget_destroy(d->row);
  if (list.empty()) gtk_revealer_set_reveal_child(GTK_REVEALER(d->bar->revealer), FALSE);
  delete d;
}

void show_failure(Download& d, const std::string& why) {
  d.running = false;
  d.failed = true;
  remove_partial(d);
  release(d);
  gtk_widget_hide(d.progress);
  gtk_widget_hide(d.cancel);
  gtk_label_set_text(GTK_LABEL(d.status), ("下载失败：" + why).c_str());
  gtk_widget_show(d.status);
}

// Moves the finished file to its final name without replacing anything that
// appeared there meanwhile: link() never overwrites.
bool settle(Download& d) {
  // The engine writes under the client's private umask; a saved file is the
  // user's, with the modes their own programs would give it.
  g_chmod(d.temp_path.c_str(), 0666 & ~user_umask());
  const std::string dir = d.final_path.substr(0, d.final_path.rfind('/') + 1);  // with its slash
  std::string target = d.final_path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (link(d.temp_path.c_str(), target.c_str()) == 0) {
      g_unlink(d.temp_path.c_str());
      d.final_path = target;
      return true;
    }
    if (errno != EEXIST) break;
    const std::string name = unique_file_name(base_name(target), [&](const std::string& n) {
      const std::string path = dir + n;
      return exists(path) || claimed().count(path);
    });
    target = dir + name;
  }
  // A file system without hard links: rename when the name is still free.
  if (!exists(target) && g_rename(d.temp_path.c_str(), target.c_str()) == 0) {
    d.final_path = target;
    return true;
  }
  return false;
}

void on_finished(WebKitDownload*, gpointer data) {
  auto& d = *static_cast<Download*>(data);
  if (d.failed || !d.running) return;
  d.running = false;
  if (!settle(d)) {
    show_failure(d, "无法保存文件");
    return;
  }
  release(d);
  gtk_label_set_text(GTK_LABEL(d.name), base_name(d.final_path).c_str());
  gtk_widget_hide(d.progress);
  gtk_widget_hide(d.cancel);
  gtk_label_set_text(GTK_LABEL(d.status), "下载完成");
  gtk_widget_show(d.status);
  gtk_widget_show(d.open);
  gtk_widget_show(d.folder);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& d = *static_cast<Download*>(data);
  if (d.failed) return;
  const bool cancelled =
      error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
  show_failure(d, cancelled ? "已取消" : error->message);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& d = *static_cast<Download*>(data);
  const std::string dir = download_dir();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    webkit_download_cancel(download);
    show_failure(d, "无法创建下载文件夹 " + dir);
    return TRUE;
  }
  // The final name and its temporary name are both free, on disk and among
  // running downloads.
  const std::string name = unique_file_name(safe_file_name(suggested ? suggested : ""), [&](const std::string& n) {
    const std::string path = dir + "/" + n;
    return exists(path) || exists(path + PART_SUFFIX) || claimed().count(path) || claimed().count(path + PART_SUFFIX);
  });
  d.final_path = dir + "/" + name;
  d.temp_path = d.final_path + PART_SUFFIX;
  claimed().insert(d.final_path);
  claimed().insert(d.temp_path);
  gtk_label_set_text(GTK_LABEL(d.name), name.c_str());
  g_autofree char* uri = g_filename_to_uri(d.temp_path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

GtkWidget* button(const char* text) {
  GtkWidget* b = gtk_button_new_with_label(text);
  gtk_widget_set_no_show_all(b, TRUE);
  return b;
}

void add_row(DownloadBar& bar, Download* d) {
  d->row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  d->name = gtk_label_new("正在下载…");
  gtk_label_set_ellipsize(GTK_LABEL(d->name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(d->name), 40);
  gtk_label_set_xalign(GTK_LABEL(d->name), 0);
  d->progress = gtk_progress_bar_new();
  gtk_widget_set_valign(d->progress, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(d->progress, 160, -1);
  d->status = gtk_label_new("");
  gtk_widget_set_no_show_all(d->status, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(d->status), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(d->status), 40);
  d->open = button("打开");
  d->folder = button("打开所在文件夹");
  d->cancel = button("取消");
  gtk_widget_show(d->cancel);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_box_pack_start(GTK_BOX(d->row), d->name, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), d->progress, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), d->status, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), d->open, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), d->folder, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), d->cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(d->row), close, FALSE, FALSE, 0);
  g_signal_connect(d->open, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { open_uri_for(static_cast<Download*>(p)->final_path); }), d);
  g_signal_connect(d->folder, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                     const auto& path = static_cast<Download*>(p)->final_path;
                     open_uri_for(path.substr(0, path.rfind('/')));
                   }),
                   d);
  g_signal_connect(
      d->cancel, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer p) { webkit_download_cancel(static_cast<Download*>(p)->download); }), d);
  g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                     auto* d = static_cast<Download*>(p);
                     if (d->running) {
                       webkit_download_cancel(d->download);
                       show_failure(*d, "已取消");
                     }
                     forget(d);
                   }),
                   d);
  gtk_box_pack_start(GTK_BOX(bar.list), d->row, FALSE, FALSE, 0);
  gtk_widget_show_all(d->row);
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar.revealer), TRUE);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  auto* bar = top ? static_cast<DownloadBar*>(g_object_get_data(G_OBJECT(top), DOWNLOADS_KEY)) : nullptr;
  if (!bar) {
    // Nowhere to show it, so nothing is saved behind the user's back.
    webkit_download_cancel(download);
    return;
  }
  auto* d = new Download{bar, WEBKIT_DOWNLOAD(g_object_ref(download))};
  bar->downloads.push_back(d);
  add_row(*bar, d);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), d);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
  g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer p) {
                     auto& d = *static_cast<Download*>(p);
                     gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d.progress),
                                                   webkit_download_get_estimated_progress(WEBKIT_DOWNLOAD(o)));
                   }),
                   d);
}

}  // namespace

GtkWidget* make_download_bar(WindowEntry& entry) {
  auto* bar = new DownloadBar;
  bar->revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(bar->revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_widget_set_valign(bar->revealer, GTK_ALIGN_END);
  gtk_widget_set_halign(bar->revealer, GTK_ALIGN_CENTER);
  bar->list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->list), "app-notification");
  gtk_container_add(GTK_CONTAINER(bar->revealer), bar->list);
  g_object_set_data(G_OBJECT(entry.window), DOWNLOADS_KEY, bar);
  // The window going (closed, or the application quitting) takes every
  // download with it: what still runs is cancelled and its partial file
  // removed, at once, since the loop may not run again.
  g_signal_connect(bar->revealer, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* bar = static_cast<DownloadBar*>(p);
                     for (Download* d : bar->downloads) {
                       g_signal_handlers_disconnect_by_data(d->download, d);
                       if (d->running) {
                         webkit_download_cancel(d->download);
                         remove_partial(*d);
                       }
                       release(*d);
                       g_object_unref(d->download);
                       delete d;
                     }
                     delete bar;
                   }),
                   bar);
  g_signal_connect(entry.window, "destroy",
                   G_CALLBACK(+[](GtkWidget* w, gpointer) { g_object_set_data(G_OBJECT(w), DOWNLOADS_KEY, nullptr); }),
                   nullptr);
  return bar->revealer;
}

void connect_downloads(AppCore&, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace shell
