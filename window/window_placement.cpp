#include "window/window_placement.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "base/shell_state.h"
#include "config/app_config.h"
#include "window/geometry.h"

namespace {

constexpr char kHeader[] = "[KavriGameClient.Window]";
constexpr int kMaxCoordinate = 1 << 20;

const char* OrientationName(bool isLandscape) { return isLandscape ? "landscape" : "portrait"; }

// A decimal integer and nothing else, within +-kMaxCoordinate.
std::optional<int> ParseNumber(const std::string& text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i >= text.size() || text.size() - i > 8) return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (value > kMaxCoordinate) return std::nullopt;
    return negative ? -value : value;
}

// "a,b,c" into its parts; `count` parts exactly, each a number.
std::optional<std::vector<int>> ParseNumbers(const std::string& text, char separator, std::size_t count) {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const auto number = ParseNumber(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (numbers.size() != count) return std::nullopt;
    return numbers;
}

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

std::string FormatWindowPlacement(const SavedWindowPlacement& saved) {
    const Rect& r = saved.placement.normalOuter;
    std::ostringstream text;
    text << kHeader << "\n"
         << "Design=" << saved.designWidth << "x" << saved.designHeight << "\n"
         << "Orientation=" << OrientationName(saved.isLandscape) << "\n"
         << "Normal=" << r.left << "," << r.top << "," << r.Width() << "," << r.Height() << "\n"
         << "State=" << (saved.placement.state == PlacementState::Maximized ? "maximized" : "normal") << "\n";
    return text.str();
}

std::optional<SavedWindowPlacement> ParseWindowPlacement(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool sawHeader = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!sawHeader) {
            if (line != kHeader) return std::nullopt;
            sawHeader = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return std::nullopt;
        // A key twice is not a file we wrote.
        if (!keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second) return std::nullopt;
    }
    if (!sawHeader || keys.size() != 4) return std::nullopt;

    SavedWindowPlacement saved;
    const auto design = keys.count("Design") ? ParseNumbers(keys["Design"], 'x', 2) : std::nullopt;
    const auto normal = keys.count("Normal") ? ParseNumbers(keys["Normal"], ',', 4) : std::nullopt;
    if (!design || !normal) return std::nullopt;
    saved.designWidth = (*design)[0];
    saved.designHeight = (*design)[1];
    const int width = (*normal)[2];
    const int height = (*normal)[3];
    if (width <= 0 || height <= 0) return std::nullopt;
    saved.placement.normalOuter = {(*normal)[0], (*normal)[1], (*normal)[0] + width, (*normal)[1] + height};

    const std::string& orientation = keys["Orientation"];
    if (orientation == "landscape") {
        saved.isLandscape = true;
    } else if (orientation == "portrait") {
        saved.isLandscape = false;
    } else {
        return std::nullopt;
    }
    const std::string& state = keys["State"];
    if (state == "maximized") {
        saved.placement.state = PlacementState::Maximized;
    } else if (state == "normal") {
        saved.placement.state = PlacementState::Normal;
    } else {
        return std::nullopt;  // minimised, or anything else
    }
    return saved;
}

bool IsPlacementUsable(const SavedWindowPlacement& saved, int designWidth, int designHeight, bool isLandscape,
                       const std::vector<Rect>& workAreas) {
    if (saved.designWidth != designWidth || saved.designHeight != designHeight) return false;
    if (saved.isLandscape != isLandscape) return false;
    const Rect& outer = saved.placement.normalOuter;
    if (outer.Width() < kMinTrackSize || outer.Height() < kMinTrackSize) return false;
    for (const Rect& work : workAreas) {
        if (Contains(work, outer)) return true;
    }
    return false;
}

Rect PlaceAtDesignSize(const Rect& savedOuter, int designWidth, int designHeight, const Rect& frame,
                       const std::vector<Rect>& workAreas) {
    for (const Rect& work : workAreas) {
        if (!Contains(work, savedOuter)) continue;
        const Rect wanted{savedOuter.left, savedOuter.top, savedOuter.left + designWidth + frame.Width(),
                          savedOuter.top + designHeight + frame.Height()};
        const Rect derived = KeepOuterInWorkArea(wanted, frame, work);
        // Smaller both ways than the game fits here: shrunk for a smaller screen (or by the player below the
        // design size), so the design size comes back. Any other size is the player's and stays.
        const bool isShrunk = savedOuter.Width() < derived.Width() && savedOuter.Height() < derived.Height();
        return isShrunk ? derived : savedOuter;
    }
    return savedOuter;
}

void PlaceWindowAtStart() {
    // Where the compositor places the window, a saved place cannot be asked for: the window opens at its size.
    if (!gShellState.windowPlacementPath.empty() && gShellState.windowPlacing == WindowPlacing::Program) {
        const auto text = ReadPlacementFile(gShellState.windowPlacementPath);
        const auto saved = text ? ParseWindowPlacement(*text) : std::nullopt;
        const std::vector<Rect> workAreas = MonitorWorkAreas();
        if (saved && IsPlacementUsable(*saved, gAppConfig.gameWidth, gAppConfig.gameHeight, gShellState.isLandscape,
                                       workAreas)) {
            WindowRestorePlacement({PlaceAtDesignSize(saved->placement.normalOuter, gAppConfig.gameWidth,
                                                      gAppConfig.gameHeight, WindowOuterRectForClient({0, 0, 0, 0}),
                                                      workAreas),
                                    saved->placement.state});
            FitBrowserToWindow();
            return;
        }
    }
    KeepWindowOnScreen(gAppConfig.gameWidth, gAppConfig.gameHeight);
}

void SaveWindowPlacement() {
    // The compositor does not tell where the window is: the place saved under X11 stays as it was.
    if (gShellState.windowPlacementPath.empty() || gShellState.windowPlacing != WindowPlacing::Program) return;
    SavedWindowPlacement saved;
    saved.placement = WindowNormalPlacement();
    if (saved.placement.normalOuter.Width() <= 0 || saved.placement.normalOuter.Height() <= 0) return;
    saved.designWidth = gAppConfig.gameWidth;
    saved.designHeight = gAppConfig.gameHeight;
    saved.isLandscape = gShellState.isLandscape;
    WritePlacementFile(gShellState.windowPlacementPath, FormatWindowPlacement(saved));
}

std::optional<std::string> ReadPlacementFile(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path file(path);
    const auto status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxWindowPlacementFileSize) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream.gcount() != static_cast<std::streamsize>(text.size())) return std::nullopt;
    return text;
}

bool WritePlacementFile(const std::wstring& path, const std::string& text) {
    std::error_code error;
    const std::filesystem::path file(path);
    // Only ever our own regular file: a link, folder or device in its place stays as it is.
    const auto status = std::filesystem::symlink_status(file, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
    // Written beside it and renamed over it: the old file's name goes, never its contents, so a window.ini hard-linked
    // to another file leaves that file as it was, and a write cut short leaves the old window.ini whole. Whatever a
    // name of the temporary file points to (a link left by someone else) is unlinked first, not written through.
    std::filesystem::path temporary = file;
    temporary += L".tmp";
    std::filesystem::remove(temporary, error);
    if (std::filesystem::exists(std::filesystem::symlink_status(temporary, error))) return false;
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream) return false;
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        stream.close();
        if (stream.fail()) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
