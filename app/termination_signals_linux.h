// SIGINT, SIGTERM and SIGHUP close the game as the player would, and only the client hears them. A signal to the whole
// process group (Ctrl+C in the terminal that started the game, `kill -- -PGID`, a launcher or service manager ending
// the tree, a closing terminal's SIGHUP) also reaches WebKit's web and network processes, which are in the client's
// group: ended at once, they lose what the page stored in the last moments and take the client's main loop down with
// them. So the three signals are blocked in the main thread from the first line of main: every thread made after it
// and every process the engine starts inherit the mask (a blocked signal stays blocked across fork and exec), and the
// engine's processes go on until the client's close has let the page save and ended them in order.
//
// The client itself still hears the signals: a thread of its own leaves them unblocked, so the kernel always has a
// thread to deliver them to, and GLib's handlers pass them to the main loop. Quirk (WebKitGTK): JavaScriptCore starts
// a thread while the libraries load, before main can block anything; a signal may go to that thread too, which the
// handlers make harmless. GLib's spawn functions start a program with an empty signal mask (WebKit starts its
// processes without them), so the player's browser, launched through GLib, ends on these signals as any program.
#pragma once

#include <glib.h>

// First in main, before anything of GTK or WebKit is made.
void HoldTerminationSignals();
// `onSignal(data)` runs on the main loop for each of the three signals that arrives.
void WatchTerminationSignals(GSourceFunc onSignal, gpointer data);
