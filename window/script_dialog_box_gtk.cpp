/*
 * Shows one GTK box at a time for a script's message, question or input and hands the outcome to a
 * callback. ShowScriptBox fills gBox and returns without waiting. A button, a call to
 * CloseScriptBox or the widget's destruction then empties gBox before the callback runs, so a box
 * is not answered twice.
 */
#include "window/script_dialog_box_gtk.h"

#include <gtk/gtk.h>

#include "window/window_gtk.h"

namespace {

constexpr char kOkText[] = "确定";
constexpr char kCancelText[] = "取消";

// The box on screen, from ShowScriptBox until its answer has been given.
struct ScriptBox {
    GtkWidget* dialog = nullptr;
    GtkWidget* entry = nullptr;  // Input only
    ScriptBoxAnswered answered = nullptr;
};

ScriptBox gBox;

// Answers once and lets the box go; the widget's own destruction (with the main window) answers as Cancel.
void Answer(bool accepted) {
    if (!gBox.dialog) return;
    const ScriptBox box = gBox;
    // Emptied before the callback, which may then open a new box without having it wiped here.
    gBox = ScriptBox{};
    // Copied before the destroy below, since the entry owns its text.
    const std::string text = accepted && box.entry ? gtk_entry_get_text(GTK_ENTRY(box.entry)) : "";
    // Both handlers carry &gBox as their data, so this one call removes them and the destroy does
    // not reach OnDestroy.
    g_signal_handlers_disconnect_by_data(box.dialog, &gBox);
    gtk_widget_destroy(box.dialog);
    if (box.answered) box.answered(accepted, text);
}

// Closing the box from its title bar gives another response than OK and so counts as Cancel.
void OnResponse(GtkDialog*, gint response, gpointer) { Answer(response == GTK_RESPONSE_OK); }

// Runs when something other than Answer destroys the box; the widget is already going, so it is
// neither read nor destroyed here.
void OnDestroy(GtkWidget* widget, gpointer) {
    if (gBox.dialog != widget) return;
    const ScriptBox box = gBox;
    gBox = ScriptBox{};
    if (box.answered) box.answered(false, "");
}

}  // namespace

void ShowScriptBox(ScriptBoxStyle style, const std::string& caption, const std::string& message,
                   const std::string& defaultText, ScriptBoxAnswered answered) {
    // A box still open is answered as cancelled before the new one is built.
    CloseScriptBox();
    GtkWidget* dialog = gtk_message_dialog_new(MainWindow(), GTK_DIALOG_DESTROY_WITH_PARENT,
                                               style == ScriptBoxStyle::Message ? GTK_MESSAGE_INFO
                                                                                : GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    // The page's text as it is: no markup, and a line that is too wide for the screen wraps.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = labels; item; item = item->next) {
        // Breaks inside a word when the word alone is wider than the line.
        if (GTK_IS_LABEL(item->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(item->data), PANGO_WRAP_WORD_CHAR);
    }
    // Frees only the list; the labels stay with their container.
    g_list_free(labels);
    if (style != ScriptBoxStyle::Message) gtk_dialog_add_button(GTK_DIALOG(dialog), kCancelText, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), kOkText, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* entry = nullptr;
    if (style == ScriptBoxStyle::Input) {
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), defaultText.c_str());
        // Enter in the entry then gives the default response, OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
    }
    gBox = ScriptBox{dialog, entry, answered};
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &gBox);
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroy), &gBox);
    gtk_widget_show_all(dialog);
    if (entry) gtk_widget_grab_focus(entry);
}

void CloseScriptBox() { Answer(false); }
