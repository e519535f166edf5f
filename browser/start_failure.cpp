#include "browser/start_failure.h"

const wchar_t kRuntimeNotFoundMessage[] = L"未找到 WebView2 Runtime。请重新运行安装程序。";
const wchar_t kEnvironmentFailedMessage[] = L"无法初始化 WebView2。请安装或修复 Microsoft Edge WebView2 Runtime。";
const wchar_t kControllerFailedMessage[] = L"WebView2 创建失败，请重启应用。";
const wchar_t kSystemEngineFailedMessage[] = L"游戏引擎未能启动。请重启应用；如果问题仍然存在，请重新安装本程序。";
const wchar_t kDataFolderNotWritableMessage[] =
    L"无法写入游戏数据文件夹，游戏无法启动。该文件夹可能被杀毒软件锁定，或当前用户没有写入权限。"
    L"请在杀毒软件中允许本程序访问该文件夹，或检查文件夹的权限，然后重启应用。";
const wchar_t kDiskFullMessage[] = L"磁盘空间不足，游戏无法启动。请清理游戏数据文件夹所在的磁盘，然后重启应用。";
const wchar_t kDataFolderInUseMessage[] =
    L"游戏数据文件夹正被另一个程序以不同的设置使用，游戏无法启动。请关闭该程序或重启电脑，然后重启应用。";
const wchar_t kOutOfMemoryMessage[] = L"内存不足，无法启动 WebView2。请关闭其他程序，然后重启应用。";
const wchar_t kDataFolderLabel[] = L"游戏数据文件夹：";
const wchar_t kStartRefusedMessageHead[] = L"WebView2 启动失败（错误代码 ";
const wchar_t kStartRefusedMessageTail[] = L"）。请重启应用；如果问题仍然存在，请修复 Microsoft Edge WebView2 Runtime。";

namespace {

// Where in the start a code means what its row says. The documentation names each code for a call: the loader's
// own refusal, the environment's start (refused at once or in its completion), or any call of the start.
enum class StageScope { RefusedAtOnce, Environment, AnyStage };

struct CauseRow {
    std::int32_t code;
    StageScope scope;
    StartFailureCause cause;
};

// CreateCoreWebView2EnvironmentWithOptions: ERROR_FILE_NOT_FOUND when no runtime (of the version asked for) is
// installed; ERROR_INVALID_STATE when the user data folder is in use by a browser started with other options;
// E_ACCESSDENIED when the user data folder cannot be created or written (the runtime's feedback tracker, #1176 and
// #1128: an unwritable location, a folder an antivirus holds); ERROR_DISK_FULL, reported also for the controller
// (#2136, #3407; #2926: also when too many old runtime versions fill the disk); ERROR_PRODUCT_UNINSTALLED when the
// runtime went away. The loader itself missing (ERROR_MOD_NOT_FOUND) or without its function (ERROR_PROC_NOT_FOUND)
// is the host's own refusal: the installation is incomplete, as with no runtime.
constexpr CauseRow kCauseRows[] = {
    {kRuntimeNotFoundCode, StageScope::RefusedAtOnce, StartFailureCause::RuntimeMissing},
    {kLoaderNotFoundCode, StageScope::RefusedAtOnce, StartFailureCause::RuntimeMissing},
    {kLoaderFunctionNotFoundCode, StageScope::RefusedAtOnce, StartFailureCause::RuntimeMissing},
    {kRuntimeUninstalledCode, StageScope::Environment, StartFailureCause::RuntimeMissing},
    {kInvalidStateCode, StageScope::Environment, StartFailureCause::DataFolderInUse},
    {kAccessDeniedCode, StageScope::AnyStage, StartFailureCause::DataFolderNotWritable},
    {kDiskFullCode, StageScope::AnyStage, StartFailureCause::DiskFull},
    {kOutOfMemoryCode, StageScope::AnyStage, StartFailureCause::OutOfMemory},
};

bool InScope(StageScope scope, BrowserStartFailure stage) {
    switch (scope) {
        case StageScope::RefusedAtOnce:
            return stage == BrowserStartFailure::EngineRefused;
        case StageScope::Environment:
            return stage == BrowserStartFailure::EngineRefused || stage == BrowserStartFailure::EngineFailed;
        case StageScope::AnyStage:
            return true;
    }
    return false;
}

// A failure code as Windows writes it for a person: 0x and eight hexadecimal digits.
std::wstring CodeInHex(std::int32_t code) {
    const auto value = static_cast<std::uint32_t>(code);
    std::wstring text = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += L"0123456789ABCDEF"[(value >> shift) & 0xF];
    return text;
}

// The stage's own message, for a code the documentation does not name.
std::wstring StageMessage(BrowserStartFailure stage, std::int32_t code) {
    switch (stage) {
        case BrowserStartFailure::EngineRefused:
            return std::wstring(kStartRefusedMessageHead) + CodeInHex(code) + kStartRefusedMessageTail;
        case BrowserStartFailure::EngineFailed:
            return kEnvironmentFailedMessage;
        case BrowserStartFailure::SystemEngineFailed:
            return kSystemEngineFailedMessage;
        case BrowserStartFailure::ControlFailed:
        case BrowserStartFailure::SessionEnding:
            break;
    }
    return kControllerFailedMessage;
}

std::wstring WithDataFolder(const wchar_t* message, const std::wstring& dataFolder) {
    if (dataFolder.empty()) return message;
    return std::wstring(message) + L"\n\n" + kDataFolderLabel + dataFolder;
}

std::wstring CauseLog(const wchar_t* what, std::int32_t code, const std::wstring& dataFolder) {
    std::wstring line = what;
    if (!dataFolder.empty()) line += L" (" + dataFolder + L")";
    return line + L": " + std::to_wstring(code);
}

}  // namespace

StartFailureCause StartFailureCauseOf(BrowserStartFailure stage, std::int32_t code) {
    for (const CauseRow& row : kCauseRows) {
        if (row.code == code && InScope(row.scope, stage)) return row.cause;
    }
    return StartFailureCause::Undocumented;
}

std::wstring StartFailureMessage(BrowserStartFailure stage, std::int32_t code, const std::wstring& dataFolder) {
    switch (StartFailureCauseOf(stage, code)) {
        case StartFailureCause::RuntimeMissing:
            return kRuntimeNotFoundMessage;
        case StartFailureCause::DataFolderNotWritable:
            return WithDataFolder(kDataFolderNotWritableMessage, dataFolder);
        case StartFailureCause::DiskFull:
            return WithDataFolder(kDiskFullMessage, dataFolder);
        case StartFailureCause::DataFolderInUse:
            return WithDataFolder(kDataFolderInUseMessage, dataFolder);
        case StartFailureCause::OutOfMemory:
            return kOutOfMemoryMessage;
        case StartFailureCause::Undocumented:
            break;
    }
    return StageMessage(stage, code);
}

std::wstring StartFailureCauseLog(BrowserStartFailure stage, std::int32_t code, const std::wstring& dataFolder) {
    switch (StartFailureCauseOf(stage, code)) {
        case StartFailureCause::DataFolderNotWritable:
            return CauseLog(L"WebView2 user data folder is locked or not writable", code, dataFolder);
        case StartFailureCause::DiskFull:
            return CauseLog(L"Disk full for the WebView2 user data folder", code, dataFolder);
        case StartFailureCause::DataFolderInUse:
            return CauseLog(L"WebView2 user data folder in use with other options", code, dataFolder);
        case StartFailureCause::OutOfMemory:
            return CauseLog(L"Out of memory for WebView2", code, {});
        case StartFailureCause::RuntimeMissing:
        case StartFailureCause::Undocumented:
            break;
    }
    return {};
}
