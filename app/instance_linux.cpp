#include "app/instance_linux.h"

#include <string>

#include "app/session_bus_linux.h"

namespace {

// GApplication's object path for an application id: "/" and the id, dots as slashes, dashes as underscores.
std::string ApplicationObjectPath(const char* applicationId) {
    std::string path = "/";
    for (const char* c = applicationId; *c; ++c) path += *c == '.' ? '/' : *c == '-' ? '_' : *c;
    return path;
}

// The primary's action group is served from its main loop: an answer shows that loop runs. Any reply, an error
// reply too, comes from a loop that runs; only silence within the bound is a hang.
RunningInstance AskOverBus(GDBusConnection* bus, const char* applicationId) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, applicationId, ApplicationObjectPath(applicationId).c_str(),
                                                  "org.gtk.Actions", "DescribeAll", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kRunningInstanceAnswerMs, nullptr,
                                                  &error);
    if (reply) {
        g_variant_unref(reply);
        return RunningInstance::TookStart;
    }
    RunningInstance answer = RunningInstance::TookStart;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        answer = RunningInstance::NotAnswering;
    } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)) {
        // It let the name go while it was asked: it is ending.
        answer = RunningInstance::Closing;
    }
    g_error_free(error);
    return answer;
}

// The bus lets the name go once its owner has ended.
bool WaitForNameToGo(GDBusConnection* bus, const char* applicationId, int ms) {
    for (int waited = 0;; waited += kStartingInstanceLookMs) {
        if (!IsNameOwned(bus, applicationId)) return true;
        if (waited >= ms) return false;
        g_usleep(static_cast<gulong>(kStartingInstanceLookMs) * 1000);
    }
}

}  // namespace

RunningInstanceCalls RunningInstanceOnBus(GDBusConnection* bus, const char* applicationId) {
    return {[bus, applicationId] { return AskOverBus(bus, applicationId); },
            [bus, applicationId](int ms) { return WaitForNameToGo(bus, applicationId, ms); }};
}
