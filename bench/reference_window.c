/* The reference of the start-up benchmark: the least a GTK 3 program does to
 * show one window of the launcher's size (800 x 600). It reports its first
 * showing the way kavex does (KAVEX_REPORT_FIRST_SHOWN=file): at the
 * window's first draw it appends one line, the CLOCK_MONOTONIC time in
 * nanoseconds and the window's X id. It runs until it is closed or ended. */
#include "reference_report.h"

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Reference window");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect_after(window, "draw", G_CALLBACK(reference_report_first_draw), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
