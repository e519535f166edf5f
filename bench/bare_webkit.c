/* The yardstick for the client's benchmark: a plain GTK window with one WebKitWebView and nothing else,
 * loading the page given as its only argument. With BARE_WEBKIT_REPORT_LOAD set it prints the
 * CLOCK_MONOTONIC time of the first load-finished, so the script can subtract its exec time. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static gboolean reported = FALSE;

/* Only the first finished load counts: that is the moment a player first sees the game. */
static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = TRUE;
  if (getenv("BARE_WEBKIT_REPORT_LOAD") == NULL) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("load-finished %.6f\n", (double)now.tv_sec + (double)now.tv_nsec / 1e9);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 450, 800);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
