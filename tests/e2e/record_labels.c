/* Preloaded into the client by the download tests. Whenever a label's text
 * is set, it says on standard error what the row holding that label shows:
 * the texts of the labels beside it, in order, as
 *
 *   record_labels: <first label> | <second label> | ...
 *
 * so a test can read a download's row (its name, then its status) without
 * an accessibility bus. The client is unchanged; a toolkit call is only
 * watched.
 *
 * With RECORD_LABELS_CLICK=<text> in the environment, each line also names
 * the row's visible buttons, as "[text]", and the first time a row shows a
 * visible button reading exactly <text>, that button is clicked (once the
 * toolkit is back in its loop), as a person would.
 *
 *   cc -shared -fPIC -o labels.so record_labels.c $(pkg-config --cflags --libs gtk+-3.0) -ldl
 *
 * or with gtk4 for a client on GTK 4.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>

#define PREFIX "record_labels:"

typedef void (*SetText)(GtkLabel *, const char *);

static gboolean clicked_once;

static void add_button(GString *line, GtkWidget *child) {
  if (!GTK_IS_BUTTON(child) || !gtk_widget_get_visible(child) || !gtk_button_get_label(GTK_BUTTON(child))) return;
  g_string_append_printf(line, " [%s]", gtk_button_get_label(GTK_BUTTON(child)));
}

static gboolean click_in_row(gpointer data) {
  GtkWidget *row = GTK_WIDGET(data);
  const char *wanted = g_getenv("RECORD_LABELS_CLICK");
  GtkWidget *hit = NULL;
#if GTK_MAJOR_VERSION >= 4
  for (GtkWidget *child = gtk_widget_get_first_child(row); child && !hit; child = gtk_widget_get_next_sibling(child)) {
#else
  GList *children = GTK_IS_CONTAINER(row) ? gtk_container_get_children(GTK_CONTAINER(row)) : NULL;
  for (GList *l = children; l && !hit; l = l->next) {
    GtkWidget *child = GTK_WIDGET(l->data);
#endif
    if (GTK_IS_BUTTON(child) && gtk_widget_get_visible(child) && gtk_button_get_label(GTK_BUTTON(child)) &&
        g_str_equal(gtk_button_get_label(GTK_BUTTON(child)), wanted)) {
      hit = child;
    }
  }
#if GTK_MAJOR_VERSION < 4
  g_list_free(children);
#endif
  if (hit && !clicked_once) {
    clicked_once = TRUE;
    fprintf(stderr, "%s clicking [%s]\n", PREFIX, wanted);
    fflush(stderr);
    g_signal_emit_by_name(hit, "clicked");
  }
  return G_SOURCE_REMOVE;
}

static void add_label(GString *line, GtkWidget *child, const char **separator) {
  if (!GTK_IS_LABEL(child)) return;
  g_string_append(line, *separator);
  g_string_append(line, gtk_label_get_text(GTK_LABEL(child)));
  *separator = " | ";
}

void gtk_label_set_text(GtkLabel *label, const char *text) {
  static SetText real_set_text;
  if (!real_set_text) real_set_text = (SetText)dlsym(RTLD_NEXT, "gtk_label_set_text");
  real_set_text(label, text);

  GtkWidget *row = gtk_widget_get_parent(GTK_WIDGET(label));
  if (!row) return;
  GString *line = g_string_new(PREFIX);
  const char *separator = " ";
#if GTK_MAJOR_VERSION >= 4
  for (GtkWidget *child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
    add_label(line, child, &separator);
  }
  if (g_getenv("RECORD_LABELS_CLICK")) {
    for (GtkWidget *child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
      add_button(line, child);
    }
  }
#else
  if (GTK_IS_CONTAINER(row)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(row));
    for (GList *l = children; l; l = l->next) add_label(line, GTK_WIDGET(l->data), &separator);
    if (g_getenv("RECORD_LABELS_CLICK")) {
      for (GList *l = children; l; l = l->next) add_button(line, GTK_WIDGET(l->data));
    }
    g_list_free(children);
  }
#endif
  if (g_getenv("RECORD_LABELS_CLICK") && !clicked_once) {
    g_idle_add_full(G_PRIORITY_LOW, click_in_row, g_object_ref(row), g_object_unref);
  }
  fprintf(stderr, "%s\n", line->str);
  fflush(stderr);
  g_string_free(line, TRUE);
}
