#include "shell/webkitgtk/downloads.h"

#include <algorithm>
#include <string>

#include "shell/download_name.h"
#include "shell/ui_text.h"
#include "shell/webkitgtk/site_data.h"

namespace shell {
namespace {

constexpr const char* STRIP_KEY = "shell-download-strip";
// The engine writes a download to this beside its destination and renames
// it when done; a download cut short may leave it behind.
constexpr const char* ENGINE_SUFFIX = ".wkdownload";
constexpr std::size_t NAME_BYTES = download_name_bytes(ENGINE_SUFFIX);

std::string download_dir() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  return std::string(g_get_home_dir()) + "/Downloads";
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
                     d.fail(cancelled ? text::DOWNLOAD_CANCELLED : error->message);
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
    fail(text::DOWNLOAD_CANCELLED);
  }
  g_signal_handlers_disconnect_by_data(download_, this);
  auto& list = strip_.downloads_;
  const auto it = std::find_if(list.begin(), list.end(), [this](const auto& d) { return d.get() == this; });
  if (it == list.end()) return;
  std::unique_ptr<Download> self = std::move(*it);
  list.erase(it);
  strip_.remove_row(*row_, list.empty());
}

const std::string& Download::final_path() const {
  static const std::string none;
  return file_ ? file_->final_path() : none;
}

void Download::open() const {
  g_autofree char* uri = g_filename_to_uri(final_path().c_str(), nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  if (uri && g_app_info_launch_default_for_uri(uri, nullptr, &error)) return;
  // Said in the row, which keeps the folder's button: the file is there.
  const bool no_handler = error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_SUPPORTED;
  row_->show_unopenable(no_handler || !error ? text::DOWNLOAD_NO_APP
                                             : text::fill(text::DOWNLOAD_UNOPENABLE, error->message));
}

void Download::open_folder() const { open_uri_for(final_path().substr(0, final_path().rfind('/'))); }

void Download::remove_partial() const {
  if (file_) file_->remove_partial();
}

void Download::release() {
  if (file_) file_->release();
}

void Download::fail(const std::string& why) {
  running_ = false;
  failed_ = true;
  remove_partial();
  release();
  row_->show_end(text::fill(text::DOWNLOAD_FAILED, why), false);
}

void Download::finish() {
  if (failed_ || !running_) return;
  running_ = false;
  // The engine writes under the client's private umask; a saved file is the
  // user's, with the modes their own programs would give it.
  if (!file_ || !file_->finish(0666 & ~user_umask())) return fail(text::DOWNLOAD_NOT_SAVED);
  release();
  row_->show_name(file_->name());
  row_->show_end(text::DOWNLOAD_DONE, true);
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
  if (!make_download_folder(dir)) {
    webkit_download_cancel(download_);
    fail(text::fill(text::DOWNLOAD_NO_FOLDER, dir));
    return true;
  }
  // The final name and its temporary name are both free, on disk and among
  // running downloads.
  const DownloadFile& file = file_.emplace(dir, wanted, ENGINE_SUFFIX);
  row_->show_name(file.name());
  webkit_download_set_allow_overwrite(download_, FALSE);
#if SHELL_WEBKIT_6
  webkit_download_set_destination(download_, file.part_path().c_str());
#else
  g_autofree char* uri = g_filename_to_uri(file.part_path().c_str(), nullptr, nullptr);
  webkit_download_set_destination(download_, uri);
#endif
  return true;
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
