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
#else
  if (GTK_IS_CONTAINER(row)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(row));
    for (GList *l = children; l; l = l->next) add_label(line, GTK_WIDGET(l->data), &separator);
    g_list_free(children);
  }
#endif
  fprintf(stderr, "%s\n", line->str);
  fflush(stderr);
  g_string_free(line, TRUE);
}
