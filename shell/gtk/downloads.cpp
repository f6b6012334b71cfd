// The downloads strip at the bottom of the page: a row per download with its
// name, progress and buttons. What happens to the downloads themselves is
// shell/webkitgtk/downloads.cpp's. The calls GTK 3 and GTK 4 make differently
// are shell/gtk/compat.h's.
#include "shell/webkitgtk/downloads.h"

#include "shell/gtk/compat.h"
#include "shell/gtk/window_parts.h"
#include "shell/ui_text.h"

namespace shell {
namespace {

// One download's widgets, held as plain pointers: the box owns them once they are appended, and
// the strip's list owns the box. Deleting a Row therefore takes nothing off the screen;
// Strip::remove_row does that, and no show_ method may be called after it.
class Row : public DownloadRow {
 public:
  explicit Row(Download& download) {
    box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    name_ = gtk_label_new(text::DOWNLOAD_STARTING);
    // Cutting in the middle keeps both the start of a long name and its extension in view.
    gtk_label_set_ellipsize(GTK_LABEL(name_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(name_), 40);
    gtk_label_set_xalign(GTK_LABEL(name_), 0);
    progress_ = gtk_progress_bar_new();
    gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(progress_, 160, -1);
    // Parts made through shown_when_asked keep their own visibility when add_row calls show_all,
    // so on GTK 3 a new row does not flash its status, Open and folder button. The progress bar
    // has no such guard and appears with the row.
    status_ = gtk::shown_when_asked(gtk_label_new(""), false);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(status_), 40);
    open_ = gtk::shown_when_asked(gtk_button_new_with_label(text::DOWNLOAD_OPEN), false);
    folder_ = gtk::shown_when_asked(gtk_button_new_with_label(text::DOWNLOAD_OPEN_FOLDER), false);
    cancel_ = gtk::shown_when_asked(gtk_button_new_with_label(text::DOWNLOAD_CANCEL), true);
    GtkWidget* close = gtk::flat_icon_button("window-close-symbolic");
    gtk::append(GTK_BOX(box), name_, true);
    for (GtkWidget* w : {progress_, status_, open_, folder_, cancel_, close}) gtk::append(GTK_BOX(box), w);
    // The buttons keep this bare pointer, so the download has to outlive the row's widgets.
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
  void show_progress(double fraction) override { gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction); }
  // Swaps the running look (progress, Cancel) for the finished one. With `saved` false only the
  // name, the status and the close button remain, as there is no file to open.
  void show_end(const std::string& status, bool saved) override {
    gtk_widget_set_visible(progress_, FALSE);
    gtk_widget_set_visible(cancel_, FALSE);
    gtk_label_set_text(GTK_LABEL(status_), status.c_str());
    gtk_widget_set_visible(status_, TRUE);
    gtk_widget_set_visible(open_, saved);
    gtk_widget_set_visible(folder_, saved);
  }
  // Leaves the status label's visibility alone, so its text is seen only once show_end has run.
  // After show_end(status, true) this takes Open away and keeps the folder button.
  void show_unopenable(const std::string& status) override {
    gtk_widget_set_visible(open_, FALSE);
    gtk_widget_set_visible(folder_, TRUE);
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
    // Keeps the strip at its natural size, bottom centre, when its parent gives it more room than
    // it needs.
    gtk_widget_set_valign(revealer, GTK_ALIGN_END);
    gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
    list_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk::add_style_class(list_, "app-notification");
    gtk::set_child(GTK_REVEALER(revealer), list_);
  }

  // The caller owns the returned Row, while its box belongs to the list. Revealing again for a
  // second download changes nothing.
  std::unique_ptr<DownloadRow> add_row(Download& download) override {
    auto row = std::make_unique<Row>(download);
    gtk::append(GTK_BOX(list_), row->box);
    gtk::show_all(row->box);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), TRUE);
    return row;
  }

  void remove_row(DownloadRow& row, bool last) override {
    // The cast holds because add_row makes nothing but Rows.
    gtk::remove(GTK_BOX(list_), static_cast<Row&>(row).box);
    // The strip keeps no count of its rows and relies on the caller for `last`.
    if (last) gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), FALSE);
  }

  GtkWidget* revealer;

 private:
  GtkWidget* list_;
};

}  // namespace

GtkWidget* make_download_bar(WindowEntry& entry) {
  // No one else holds the strip: it lives exactly as long as the revealer, whose destroy handler
  // deletes it.
  auto* strip = new Strip(entry);
  // The revealer goes with its window: its destruction says so.
  g_signal_connect(strip->revealer, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer p) { delete static_cast<Strip*>(p); }), strip);
  return strip->revealer;
}

}  // namespace shell
