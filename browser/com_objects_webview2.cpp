/*
 * Implements the option object that WebView2 queries through COM, and moves text between COM
 * buffers and std::wstring. Setters copy the caller's string in and getters hand out a fresh
 * allocation, so the two sides do not share a buffer. A null pointer stands for an unset option
 * and stays distinct from an empty string. TakeCoTaskText is the receiving end of the same
 * ownership rule: whoever is given a text frees it.
 */
#include "browser/com_objects_webview2.h"

#include <cstring>

// The restored SDK's own CORE_WEBVIEW_TARGET_PRODUCT_VERSION (cmake/webview2_sdk.cmake).
const wchar_t kTargetCompatibleBrowserVersion[] = KAVRI_WEBVIEW2_TARGET_VERSION;

namespace {

// A getter's out text: a CoTaskMemAlloc'd copy that the caller frees, or null when the option is unset.
HRESULT CopyOut(const std::optional<std::wstring>& text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Unset is a valid answer, not an error: the caller gets S_OK with the null stored above.
    if (!text) return S_OK;
    // One extra character for the terminator: with a 2-byte wchar_t, "abc" needs (3 + 1) * 2 = 8
    // bytes.
    const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text->c_str(), bytes);
    *value = copy;
    return S_OK;
}

void CopyIn(std::optional<std::wstring>& text, LPCWSTR value) {
    if (value) {
        text = value;
    } else {
        text.reset();
    }
}

}  // namespace

// Only the target version starts with a value; the other texts read as null until set.
EnvironmentOptions::EnvironmentOptions() : targetCompatibleBrowserVersion_(kTargetCompatibleBrowserVersion) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return CopyOut(additionalBrowserArguments_, value);
}

HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    CopyIn(additionalBrowserArguments_, value);
    return S_OK;
}

HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return CopyOut(language_, value); }

HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    CopyIn(language_, value);
    return S_OK;
}

HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return CopyOut(targetCompatibleBrowserVersion_, value);
}

HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    CopyIn(targetCompatibleBrowserVersion_, value);
    return S_OK;
}

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = allowSingleSignOnUsingOSPrimaryAccount_;
    return S_OK;
}

HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    allowSingleSignOnUsingOSPrimaryAccount_ = allow;
    return S_OK;
}

// The caller must not use or free the pointer afterwards.
std::optional<std::wstring> TakeCoTaskText(LPWSTR text) {
    if (!text) return std::nullopt;
    std::wstring copy(text);
    CoTaskMemFree(text);
    return copy;
}
