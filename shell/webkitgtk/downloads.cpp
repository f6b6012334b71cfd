#include "shell/webkitgtk/downloads.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "shell/download_name.h"
#include "shell/webkitgtk/site_data.h"

namespace shell {
namespace {

constexpr const char* STRIP_KEY = "shell-download-strip";
constexpr const char* PART_SUFFIX = ".part";
// The engine writes a download to this beside its destination and renames
// it when done; a download cut short may leave it behind.
constexpr const char* ENGINE_SUFFIX = ".wkdownload";
constexpr const char* CANCELLED = "已取消";
constexpr const char* NO_HANDLER = "没有可打开此文件的应用";
// The engine's temporary name is ours with its suffix on top, and both must
// fit in a directory entry, so a saved name leaves room for the two (the
// " (N)" of a name already taken is counted within it).
constexpr std::size_t NAME_BYTES =
    FILE_NAME_MAX - std::char_traits<char>::length(PART_SUFFIX) - std::char_traits<char>::length(ENGINE_SUFFIX);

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

// The strip of the window whose view started `download`, if it has one.
DownloadStrip* strip_of(AppCore& core, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  for (const auto& [label, entry] : core.backend->windows) {
    if (entry->view == view) return static_cast<DownloadStrip*>(g_object_get_data(G_OBJECT(entry->window), STRIP_KEY));
  }
  return nullptr;
}

}  // namespace

DownloadStrip::DownloadStrip(WindowEntry& entry) : window_(G_OBJECT(entry.window)) {
  g_object_set_data(window_, STRIP_KEY, this);
}

DownloadStrip::~DownloadStrip() {
  // The strip goes while its window is being destroyed, before the window
  // itself is freed.
  g_object_set_data(window_, STRIP_KEY, nullptr);
  for (auto& d : downloads_) {
    g_signal_handlers_disconnect_by_data(d->download_, d.get());
    if (d->running_) {
      webkit_download_cancel(d->download_);
      d->remove_partial();
    }
    d->release();
  }
}

void DownloadStrip::start(WebKitDownload* download) {
  auto& d = *downloads_.emplace_back(std::make_unique<Download>(*this, download));
  d.row_ = add_row(d);
}

Download::Download(DownloadStrip& strip, WebKitDownload* download)
    : strip_(strip), download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload*, gchar* suggested, gpointer p) {
                     return gboolean(static_cast<Download*>(p)->decide_destination(suggested));
                   }),
                   this);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer p) {
                     auto& d = *static_cast<Download*>(p);
                     if (d.failed_) return;
                     const bool cancelled = error->domain == WEBKIT_DOWNLOAD_ERROR &&
                                            error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
                     d.fail(cancelled ? CANCELLED : error->message);
                   }),
                   this);
  g_signal_connect(download, "finished",
                   G_CALLBACK(+[](WebKitDownload*, gpointer p) { static_cast<Download*>(p)->finish(); }), this);
  g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer p) {
                     auto& d = *static_cast<Download*>(p);
                     if (d.row_) d.row_->show_progress(webkit_download_get_estimated_progress(WEBKIT_DOWNLOAD(o)));
                   }),
                   this);
}

Download::~Download() { g_object_unref(download_); }

void Download::cancel() { webkit_download_cancel(download_); }

void Download::dismiss() {
  if (running_) {
    webkit_download_cancel(download_);
    fail(CANCELLED);
  }
  g_signal_handlers_disconnect_by_data(download_, this);
  auto& list = strip_.downloads_;
  const auto it = std::find_if(list.begin(), list.end(), [this](const auto& d) { return d.get() == this; });
  if (it == list.end()) return;
  std::unique_ptr<Download> self = std::move(*it);
  list.erase(it);
  strip_.remove_row(*row_, list.empty());
}

void Download::open() const {
  g_autofree char* uri = g_filename_to_uri(final_path_.c_str(), nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  if (uri && g_app_info_launch_default_for_uri(uri, nullptr, &error)) return;
  // Said in the row, which keeps the folder's button: the file is there.
  const bool no_handler = error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_SUPPORTED;
  row_->show_unopenable(no_handler || !error ? NO_HANDLER : std::string("无法打开文件：") + error->message);
}

void Download::open_folder() const { open_uri_for(final_path_.substr(0, final_path_.rfind('/'))); }

void Download::remove_partial() const {
  if (temp_path_.empty()) return;
  g_unlink(temp_path_.c_str());
  g_unlink((temp_path_ + ENGINE_SUFFIX).c_str());
}

void Download::release() const {
  claimed().erase(final_path_);
  claimed().erase(temp_path_);
}

void Download::fail(const std::string& why) {
  running_ = false;
  failed_ = true;
  remove_partial();
  release();
  row_->show_end("下载失败：" + why, false);
}

void Download::finish() {
  if (failed_ || !running_) return;
  running_ = false;
  if (!settle()) return fail("无法保存文件");
  release();
  row_->show_name(base_name(final_path_));
  row_->show_end("下载完成", true);
}

// What the download asks to be called. The engine's suggestion alone is not
// enough: for a linked file that the page menu's "Download Linked File"
// started, WebKitGTK 6.0 was seen to suggest a bare "download" although the
// address names the file.
std::string asked_name(WebKitDownload* download, const char* suggested) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* disposition = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
  return download_name(disposition ? disposition : "", suggested ? suggested : "", parsed ? g_uri_get_path(parsed) : "",
                       mime ? mime : "");
}

bool Download::decide_destination(const char* suggested) {
  const std::string wanted = safe_file_name(asked_name(download_, suggested), NAME_BYTES);
  // The row names the file from here on, whether it is saved or not.
  row_->show_name(wanted);
  const std::string dir = download_dir();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    webkit_download_cancel(download_);
    fail("无法创建下载文件夹 " + dir);
    return true;
  }
  // The final name and its temporary name are both free, on disk and among
  // running downloads.
  const std::string name = unique_file_name(
      wanted,
      [&](const std::string& n) {
        const std::string path = dir + "/" + n;
        return exists(path) || exists(path + PART_SUFFIX) || claimed().count(path) ||
               claimed().count(path + PART_SUFFIX);
      },
      NAME_BYTES);
  final_path_ = dir + "/" + name;
  temp_path_ = final_path_ + PART_SUFFIX;
  claimed().insert(final_path_);
  claimed().insert(temp_path_);
  row_->show_name(name);
  webkit_download_set_allow_overwrite(download_, FALSE);
#if SHELL_WEBKIT_6
  webkit_download_set_destination(download_, temp_path_.c_str());
#else
  g_autofree char* uri = g_filename_to_uri(temp_path_.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download_, uri);
#endif
  return true;
}

// Moves the finished file to its final name without replacing anything that
// appeared there meanwhile: link() never overwrites.
bool Download::settle() {
  // The engine writes under the client's private umask; a saved file is the
  // user's, with the modes their own programs would give it.
  g_chmod(temp_path_.c_str(), 0666 & ~user_umask());
  const std::string dir = final_path_.substr(0, final_path_.rfind('/') + 1);  // with its slash
  std::string target = final_path_;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (link(temp_path_.c_str(), target.c_str()) == 0) {
      g_unlink(temp_path_.c_str());
      final_path_ = target;
      return true;
    }
    if (errno != EEXIST) break;
    const std::string name = unique_file_name(
        base_name(target),
        [&](const std::string& n) {
          const std::string path = dir + n;
          return exists(path) || claimed().count(path);
        },
        NAME_BYTES);
    target = dir + name;
  }
  // A file system without hard links: rename when the name is still free.
  if (!exists(target) && g_rename(temp_path_.c_str(), target.c_str()) == 0) {
    final_path_ = target;
    return true;
  }
  return false;
}

#if SHELL_WEBKIT_6
void connect_downloads(AppCore& core, WebKitNetworkSession* session) {
  GObject* source = G_OBJECT(session);
#else
void connect_downloads(AppCore& core, WebKitWebContext* context) {
  GObject* source = G_OBJECT(context);
#endif
  // The engine's context (session) lives as long as the application core.
  g_signal_connect(source, "download-started", G_CALLBACK(+[](GObject*, WebKitDownload* download, gpointer p) {
                     DownloadStrip* strip = strip_of(*static_cast<AppCore*>(p), download);
                     if (!strip) {
                       // Nowhere to show it, so nothing is saved behind the user's back.
                       webkit_download_cancel(download);
                       return;
                     }
                     strip->start(download);
                   }),
                   &core);
}

}  // namespace shell
