#include "app/termination_signals_linux.h"

#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kTerminationSignals) sigaddset(&signals, signal);
    return signals;
}

// The thread that takes the signals for the process; it only waits, so GLib's handler is all it ever runs.
void* ReceiveSignals(void*) {
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    for (;;) pause();
    return nullptr;
}

}  // namespace

void HoldTerminationSignals() {
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_t receiver;
    if (pthread_create(&receiver, nullptr, &ReceiveSignals, nullptr) == 0) {
        pthread_detach(receiver);
    } else {
        // Without a thread to take them the signals would stay pending: the client hears them as before, and the
        // engine's processes are no worse off than without the hold.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

void WatchTerminationSignals(GSourceFunc onSignal, gpointer data) {
    for (const int signal : kTerminationSignals) g_unix_signal_add(signal, onSignal, data);
}
