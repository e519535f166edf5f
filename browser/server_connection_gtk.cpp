// The connection check of the game's server under Linux: GIO's GSocketClient connects asynchronously on the main
// loop (through a proxy where GIO's resolver names one), with the try's timeout; the connection is closed at once
// and nothing is sent. Implements TryServerConnection (platform/system_calls.h); reports OnServerConnectionTried from
// the main loop.
#include <gio/gio.h>

#include <string>

#include "base/text.h"
#include "platform/events.h"
#include "platform/system_calls.h"

namespace {

void OnConnectFinished(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
    g_clear_error(&error);
    g_object_unref(source);
    if (connection) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }
    OnServerConnectionTried(connection ? ServerConnection::Connected : ServerConnection::Failed);
}

}  // namespace

void TryServerConnection(const std::wstring& host, int port, int timeoutMs) {
    GSocketClient* client = g_socket_client_new();
    // GIO counts the timeout in whole seconds.
    g_socket_client_set_timeout(client, static_cast<guint>((timeoutMs + 999) / 1000));
    GSocketConnectable* address = g_network_address_new(Utf8FromWide(host).c_str(), static_cast<guint16>(port));
    g_socket_client_connect_async(client, address, nullptr, OnConnectFinished, nullptr);
    g_object_unref(address);
}
