// The downloads strip at the bottom of the page (GTK 3): a row per download
// with its name, progress and buttons. What happens to the downloads
// themselves is shell/webkitgtk/downloads.cpp's.
#include "shell/webkitgtk/downloads.h"

#include "shell/gtk3/window_parts.h"

namespace shell {
namespace {

// Builds the strip's widgets and turns button clicks into calls on the Download a row stands for.
// make_download_bar creates a Strip, whose add_row packs a Row and slides the strip open; the
// show_ methods then change that row in place, and remove_row takes it out, closing the strip
// after the last. Widgets belong to their GTK containers, not to the Row or Strip that points at
// them. Buttons made here opt out of gtk_widget_show_all, so add_row's call leaves them as they
// were.
GtkWidget* hidden_button(const char* text) {
  GtkWidget* b = gtk_button_new_with_label(text);
  gtk_widget_set_no_show_all(b, TRUE);
  return b;
}

class Row : public DownloadRow {
 public:
  explicit Row(Download& download) {
    box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    name_ = gtk_label_new("正在下载…");
    // Cut in the middle, a long file name keeps its extension in view.
    gtk_label_set_ellipsize(GTK_LABEL(name_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(name_), 40);
    gtk_label_set_xalign(GTK_LABEL(name_), 0);
    progress_ = gtk_progress_bar_new();
    gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(progress_, 160, -1);
    status_ = gtk_label_new("");
    // Nothing to say until show_end, so add_row's gtk_widget_show_all has to pass it over.
    gtk_widget_set_no_show_all(status_, TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(status_), 40);
    open_ = hidden_button("打开");
    folder_ = hidden_button("打开所在文件夹");
    cancel_ = hidden_button("取消");
    // Shown by hand, since gtk_widget_show_all skips it: a running download can be cancelled from
    // the start.
    gtk_widget_show(cancel_);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_box_pack_start(GTK_BOX(box), name_, TRUE, TRUE, 0);
    for (GtkWidget* w : {progress_, status_, open_, folder_, cancel_, close}) {
      gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
    }
    // The handlers keep this bare pointer, so the Download must outlive the row's buttons.
    auto* d = &download;
    g_signal_connect(open_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Download*>(p)->open(); }),
                     d);
    g_signal_connect(folder_, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Download*>(p)->open_folder(); }), d);
    g_signal_connect(cancel_, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Download*>(p)->cancel(); }), d);
    g_signal_connect(close, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<Download*>(p)->dismiss(); }), d);
  }

  void show_name(const std::string& name) override { gtk_label_set_text(GTK_LABEL(name_), name.c_str()); }
  // The fraction runs from 0 to 1: 0.25 fills a quarter of the bar.
  void show_progress(double fraction) override { gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction); }
  // The status takes the place of the progress bar and the cancel button. Without saved there is
  // no file to offer, and the close button is the only one left.
  void show_end(const std::string& status, bool saved) override {
    gtk_widget_hide(progress_);
    gtk_widget_hide(cancel_);
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
    gtk_widget_show(status_);
    if (saved) {
      gtk_widget_show(open_);
      gtk_widget_show(folder_);
    }
  }
  // Changes the status text without showing its label, so it counts on show_end having run before.
  void show_unopenable(const std::string& status) override {
    gtk_widget_hide(open_);
    gtk_widget_show(folder_);
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
  }

  GtkWidget* box;

 private:
  GtkWidget* name_;
  GtkWidget* progress_;
  GtkWidget* status_;
  GtkWidget* open_;
  GtkWidget* folder_;
  GtkWidget* cancel_;
};

class Strip : public DownloadStrip {
 public:
  explicit Strip(WindowEntry& entry) : DownloadStrip(entry) {
    revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    gtk_widget_set_valign(revealer, GTK_ALIGN_END);
    gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
    list_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(list_), "app-notification");
    gtk_container_add(GTK_CONTAINER(revealer), list_);
  }

  std::unique_ptr<DownloadRow> add_row(Download& download) override {
    auto row = std::make_unique<Row>(download);
    gtk_box_pack_start(GTK_BOX(list_), row->box, FALSE, FALSE, 0);
    gtk_widget_show_all(row->box);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), TRUE);
    return row;
  }

  // The row must come from this strip's add_row, as the cast is unchecked. Only the widgets go
  // here; the Row object stays with whoever holds add_row's pointer, and its show_ methods must
  // not be called afterwards.
  void remove_row(DownloadRow& row, bool last) override {
    gtk_widget_destroy(static_cast<Row&>(row).box);
    if (last) gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), FALSE);
  }

  GtkWidget* revealer;

 private:
  GtkWidget* list_;
};

}  // namespace

GtkWidget* make_download_bar(WindowEntry& entry) {
  // The strip lives exactly as long as its revealer, whose destroy signal deletes it; the caller
  // gets only the widget to place.
  auto* strip = new Strip(entry);
  g_signal_connect(strip->revealer, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer p) { delete static_cast<Strip*>(p); }), strip);
  return strip->revealer;
}

}  // namespace shell
