/* How the reference programs report a moment, the way kavex does: one line
 * appended to the file a variable names, the CLOCK_MONOTONIC time in
 * nanoseconds and what the moment is about. */
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static inline long long reference_now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static inline void reference_report(const char *variable, long long time, const char *what) {
    const char *path = getenv(variable);
    if (path == NULL || *path == '\0') return;
    FILE *file = fopen(path, "a");
    if (file == NULL) return;
    fprintf(file, "%lld %s\n", time, what);
    fclose(file);
}

/* KAVEX_REPORT_FIRST_SHOWN: at the window's first draw, its X id. Connect
 * it after the default handler of "draw". */
static inline gboolean reference_report_first_draw(GtkWidget *window, cairo_t *cr, gpointer data) {
    static gboolean reported = FALSE;
    (void)cr;
    (void)data;
    if (!reported) {
        reported = TRUE;
        long long time = reference_now_ns();
        GdkWindow *gdk_window = gtk_widget_get_window(window);
        char xid[32];
        snprintf(xid, sizeof xid, "%llu",
                 gdk_window != NULL && GDK_IS_X11_WINDOW(gdk_window)
                     ? (unsigned long long)gdk_x11_window_get_xid(gdk_window)
                     : 0ULL);
        reference_report("KAVEX_REPORT_FIRST_SHOWN", time, xid);
    }
    return FALSE;
}
