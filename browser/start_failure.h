// What a failed start of the browser control tells the player and the log: the engine's failure code, read against
// the causes its documentation names, decides the message; a code it does not name keeps the stage's own message
// (or, refused at once, a general one that names the code).
#pragma once

#include <cstdint>
#include <string>

#include "platform/events.h"

// The start-up box's texts (caption kStartupFailureCaption, browser/browser_lifecycle.h).
extern const wchar_t kRuntimeNotFoundMessage[];
extern const wchar_t kEnvironmentFailedMessage[];
extern const wchar_t kControllerFailedMessage[];
// The system's engine did not come up (Linux): nothing of WebView2 to install or repair.
extern const wchar_t kSystemEngineFailedMessage[];
extern const wchar_t kDataFolderNotWritableMessage[];
extern const wchar_t kDiskFullMessage[];
extern const wchar_t kDataFolderInUseMessage[];
extern const wchar_t kOutOfMemoryMessage[];
// Under a data folder's message: the folder, after this label.
extern const wchar_t kDataFolderLabel[];
// Refused at once for a reason the documentation does not name: head, the code (0x and eight hex digits), tail.
extern const wchar_t kStartRefusedMessageHead[];
extern const wchar_t kStartRefusedMessageTail[];

// The causes a start can fail for that the player can act on, each with its own message.
enum class StartFailureCause {
    RuntimeMissing,        // no runtime (or no loader) to start: install it
    DataFolderNotWritable, // the data folder cannot be written: locked by another program (antivirus) or denied
    DiskFull,              // no room left on the data folder's disk
    DataFolderInUse,       // the data folder is in use by another browser started with other options
    OutOfMemory,           // the machine has no memory left for the engine
    Undocumented,          // a code the engine's documentation does not name at this stage
};

// The failure codes the engine's documentation names (Windows failure codes as the log writes them, signed).
inline constexpr std::int32_t kRuntimeNotFoundCode = static_cast<std::int32_t>(0x80070002u);  // ERROR_FILE_NOT_FOUND
inline constexpr std::int32_t kLoaderNotFoundCode = static_cast<std::int32_t>(0x8007007Eu);   // ERROR_MOD_NOT_FOUND
// ERROR_PROC_NOT_FOUND, ERROR_PRODUCT_UNINSTALLED
inline constexpr std::int32_t kLoaderFunctionNotFoundCode = static_cast<std::int32_t>(0x8007007Fu);
inline constexpr std::int32_t kRuntimeUninstalledCode = static_cast<std::int32_t>(0x8007064Eu);
// E_ACCESSDENIED and HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) are the same number.
inline constexpr std::int32_t kAccessDeniedCode = static_cast<std::int32_t>(0x80070005u);
inline constexpr std::int32_t kDiskFullCode = static_cast<std::int32_t>(0x80070070u);        // ERROR_DISK_FULL
inline constexpr std::int32_t kInvalidStateCode = static_cast<std::int32_t>(0x8007139Fu);    // ERROR_INVALID_STATE
inline constexpr std::int32_t kOutOfMemoryCode = static_cast<std::int32_t>(0x8007000Eu);     // E_OUTOFMEMORY

// Which cause a failure code of a stage stands for.
StartFailureCause StartFailureCauseOf(BrowserStartFailure stage, std::int32_t code);

// The start-up box's text for a failed stage: the cause's message (the data folder named where it is the cause),
// else the stage's own.
std::wstring StartFailureMessage(BrowserStartFailure stage, std::int32_t code, const std::wstring& dataFolder);

// The log line that names the cause, with the code; empty where the stage's line ("<step> failed: <code>") says all
// there is (no runtime, or a code the documentation does not name).
std::wstring StartFailureCauseLog(BrowserStartFailure stage, std::int32_t code, const std::wstring& dataFolder);
