/* The yardstick for the client's benchmark: a plain GTK window with one WebKitWebView and nothing else,
 * loading the page given as its only argument. With BARE_WEBKIT_REPORT_LOAD set it prints the
 * CLOCK_MONOTONIC time of the first load-finished, so the script can subtract its exec time.
 *
 * What it shares with the client, so the comparison is fair:
 *   - a message handler "kavriHost" that does nothing, so a page can post to the same channel the client's bridge
 *     uses (window.webkit.messageHandlers.kavriHost);
 *   - BARE_WEBKIT_PROFILE=<folder>: website data and persistent cookies in that folder, as the client keeps them in
 *     its profile folder (without it WebKit's defaults under $XDG_DATA_HOME apply);
 *   - BARE_WEBKIT_SIZE=<width>x<height>: the window's size (default 450x800);
 *   - BARE_WEBKIT_SCRIPTS=<file>[:<file>...]: user scripts added at document start in the top frame, as the client
 *     adds its bridge and page scripts, to tell what those scripts cost from what the rest of the client costs;
 *   - BARE_WEBKIT_WORLD=<name> and BARE_WEBKIT_WORLD_SCRIPTS=<file>[:<file>...]: the message handler registered in
 *     that script world instead of the page's, and user scripts added there, as the client keeps its handler in a
 *     world of its own that its bridge reaches. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

/* The page's messages arrive and are dropped. */
static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
}

/* The website data manager the client would make for the same folder. */
static WebKitWebContext* CreateContext(const char* folder) {
  if (folder == NULL || *folder == '\0') return webkit_web_context_new();
  char* cache = g_build_filename(folder, "Cache", NULL);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", folder, "base-cache-directory", cache, NULL);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  char* cookies = g_build_filename(folder, "cookies.sqlite", NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  return context;
}

/* Each file of the colon-separated list becomes one user script in `world` (NULL: the page's own); a file that
 * cannot be read stops the program. */
static void AddScripts(WebKitUserContentManager* manager, const char* list, const char* world) {
  if (list == NULL || *list == '\0') return;
  char** files = g_strsplit(list, ":", -1);
  for (char** file = files; *file != NULL; ++file) {
    char* source = NULL;
    if (!g_file_get_contents(*file, &source, NULL, NULL)) {
      fprintf(stderr, "cannot read %s\n", *file);
      exit(2);
    }
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, NULL, NULL)
              : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_free(source);
  }
  g_strfreev(files);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  int width = 450;
  int height = 800;
  const char* size = getenv("BARE_WEBKIT_SIZE");
  if (size != NULL && sscanf(size, "%dx%d", &width, &height) != 2) {
    width = 450;
    height = 800;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  WebKitWebContext* context = CreateContext(getenv("BARE_WEBKIT_PROFILE"));
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const char* world = getenv("BARE_WEBKIT_WORLD");
  if (world != NULL && *world != '\0') {
    /* As the client registers it: the bridge reads the answer to each batch (here undefined: nothing refused). */
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kavriHost", world);
    /* The client's bridge also reports dropped oversized messages here; nothing listens. */
    webkit_user_content_manager_register_script_message_handler_in_world(manager, "kavriHostDropped", world);
    AddScripts(manager, getenv("BARE_WEBKIT_WORLD_SCRIPTS"), world);
  } else {
    webkit_user_content_manager_register_script_message_handler(manager, "kavriHost");
  }
  g_signal_connect(manager, "script-message-received::kavriHost", G_CALLBACK(OnScriptMessage), NULL);
  AddScripts(manager, getenv("BARE_WEBKIT_SCRIPTS"), NULL);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, NULL));
  /* The context and the content manager live as long as the program. */
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
