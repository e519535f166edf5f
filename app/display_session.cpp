#include "app/display_session.h"

#include "base/shell_state.h"
#include "log/log.h"

namespace {

constexpr std::size_t kMaxLoggedBackendLength = 40;

// The session's text as the log may carry it: printable ASCII on one line, cut short.
std::wstring LoggableBackend(const std::string& backends) {
    std::wstring text;
    for (const char c : backends.substr(0, kMaxLoggedBackendLength)) {
        // Spaces, control characters and non-ASCII bytes each become '?', whether char is signed
        // or not.
        text.push_back(c > ' ' && c < 0x7F ? static_cast<wchar_t>(c) : L'?');
    }
    if (backends.size() > kMaxLoggedBackendLength) text += L"...";
    return text;
}

bool StartsWithX11(const std::string& backends) {
    // The comma keeps a longer name that merely begins with x11 from matching; "wayland,x11" fails
    // too, as X11 is not first.
    return backends == "x11" || backends.rfind("x11,", 0) == 0;
}

}  // namespace

std::optional<std::string> ChooseGdkBackends(const DisplayEnvironment& session) {
    // Without GDK_BACKEND the program's own order (X11 first) holds.
    if (session.xDisplay.empty() || !session.gdkBackend || StartsWithX11(*session.gdkBackend)) return std::nullopt;
    // Set but empty: joining would leave a trailing comma, "x11,".
    if (session.gdkBackend->empty()) return "x11";
    return "x11," + *session.gdkBackend;
}

void OnDisplayOpened(DisplayServer opened, const DisplayEnvironment& session) {
    gShellState.windowPlacing = opened == DisplayServer::Wayland ? WindowPlacing::Compositor : WindowPlacing::Program;
    if (opened == DisplayServer::Wayland) {
        WriteLog(L"Display: Wayland, the compositor places the window");
    } else if (opened == DisplayServer::X11 && ChooseGdkBackends(session)) {
        // A chosen list implies gdkBackend is set, so the dereference holds.
        WriteLog(L"Display: X11, GDK_BACKEND=" + LoggableBackend(*session.gdkBackend) + L" overridden");
    }
}
