/* The reference of the start-up benchmark: the least a GTK 3 program does to
 * show one window of the launcher's size (800 x 600). It reports its first
 * showing the way kavex does (KAVEX_REPORT_FIRST_SHOWN=file): at the
 * window's first draw it appends one line, the CLOCK_MONOTONIC time in
 * nanoseconds and the window's X id. It runs until it is closed or ended. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void report_first_shown(GtkWidget *window) {
    const char *path = getenv("KAVEX_REPORT_FIRST_SHOWN");
    if (path == NULL || *path == '\0') return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE *file = fopen(path, "a");
    if (file == NULL) return;
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    unsigned long long xid = 0;
    if (gdk_window != NULL && GDK_IS_X11_WINDOW(gdk_window)) xid = gdk_x11_window_get_xid(gdk_window);
    fprintf(file, "%lld %llu\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, xid);
    fclose(file);
}

static gboolean on_draw(GtkWidget *window, cairo_t *cr, gpointer data) {
    static gboolean reported = FALSE;
    (void)cr;
    (void)data;
    if (!reported) {
        reported = TRUE;
        report_first_shown(window);
    }
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Reference window");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect_after(window, "draw", G_CALLBACK(on_draw), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
