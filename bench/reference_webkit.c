/* The reference of the page benchmarks: what a player would otherwise run to
 * reach the game, the operator's site in a browser reduced to its least. One
 * GTK 3 window of the launcher's size (800 x 600) holding one WebKitWebView
 * of the default web context, loading the address given as its argument.
 *
 * It reports the way kavex does, so that the benchmark treats both alike:
 *   KAVEX_REPORT_FIRST_SHOWN=file   at the window's first draw, one line: the
 *                                   CLOCK_MONOTONIC time in nanoseconds and
 *                                   the window's X id;
 *   KAVEX_REPORT_PAGE_LOADED=file   when the page's load has finished (its
 *                                   onload ran), one line: the time and the
 *                                   page's address.
 * It runs until it is closed or ended. */
#include <webkit2/webkit2.h>

#include "reference_report.h"

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    static gboolean reported = FALSE;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED || reported) return;
    reported = TRUE;
    const char *uri = webkit_web_view_get_uri(view);
    reference_report("KAVEX_REPORT_PAGE_LOADED", reference_now_ns(), uri != NULL ? uri : "");
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        fprintf(stderr, "usage: reference-webkit ADDRESS\n");
        return 2;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Reference browser");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect_after(window, "draw", G_CALLBACK(reference_report_first_draw), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
