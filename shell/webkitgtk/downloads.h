// Internal to the Linux backends: downloads. Every download is saved in the
// user's download folder under a name of its own (an existing file is never
// overwritten), written to a temporary ".part" name beside it and linked to
// its final name when complete (shell/download_file.h), and shown at the
// bottom of its window with its progress, then buttons to open it and its
// folder, or the reason it failed (the texts are shell/ui_text.h's).
// Closing the window (quitting included) cancels what is still running and
// removes its partial file.
//
// What the engine's download does is followed here, for both toolkits; the
// strip and its rows are drawn by shell/gtk/downloads.cpp behind the two
// interfaces below.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/download_file.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

class Download;

// One download's row in its window's strip.
class DownloadRow {
 public:
  virtual ~DownloadRow() = default;  // the widgets are the strip's to remove
  virtual void show_name(const std::string& name) = 0;
  virtual void show_progress(double fraction) = 0;
  // The download has ended: its progress and cancel button give way to
  // `status`, and once it is saved, to the buttons that open it.
  virtual void show_end(const std::string& status, bool saved) = 0;
  // A saved file could not be opened: `status` says why, and the folder's
  // button stays, where the user can open it their own way.
  virtual void show_unopenable(const std::string& status) = 0;
};

// The strip of a window's downloads. The toolkit makes one per window
// (make_download_bar) and deletes it when its widgets go with the window:
// what still runs then is cancelled at once and its partial file removed,
// since the loop may not run again.
class DownloadStrip {
 public:
  explicit DownloadStrip(WindowEntry& entry);
  virtual ~DownloadStrip();
  DownloadStrip(const DownloadStrip&) = delete;
  DownloadStrip& operator=(const DownloadStrip&) = delete;

  // A download of this window's view has started (connect_downloads).
  void start(WebKitDownload* download);

  // A row for a download that has just started, and the strip shown.
  virtual std::unique_ptr<DownloadRow> add_row(Download& download) = 0;
  // The row's widgets go; with `last`, the strip hides.
  virtual void remove_row(DownloadRow& row, bool last) = 0;

 private:
  friend class Download;
  GObject* window_;
  std::vector<std::unique_ptr<Download>> downloads_;
};

// A download from the engine's start until its row goes. The row's buttons
// call these.
class Download {
 public:
  Download(DownloadStrip& strip, WebKitDownload* download);
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  void cancel();
  // The row's close button: a running download is cancelled, then the row
  // goes, and this with it.
  void dismiss();
  void open() const;
  void open_folder() const;

 private:
  friend class DownloadStrip;
  void fail(const std::string& why);
  void finish();
  bool decide_destination(const char* suggested);
  void remove_partial() const;
  void release();
  const std::string& final_path() const;

  DownloadStrip& strip_;
  WebKitDownload* download_;  // a reference of ours
  std::unique_ptr<DownloadRow> row_;
  std::optional<DownloadFile> file_;  // once the engine asks where it goes
  bool running_ = true, failed_ = false;
};

}  // namespace shell
