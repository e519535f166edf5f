// The COM objects the host hands to WebView2: the environment options and the event and completion handlers.
// MinGW has no WRL (no Callback, no RuntimeClass), so they are written out here, each answering QueryInterface for
// IUnknown and its one interface. Everything runs on the UI thread, but the counts are interlocked all the same,
// since the control may hold and drop references wherever it likes.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <new>
#include <optional>
#include <string>

// The target browser version the host is written against, as the environment options report it.
extern const wchar_t kTargetCompatibleBrowserVersion[];

// A counted object for one interface. It starts with one reference, the creator's.
template <typename Interface, const IID* InterfaceId>
class ComObject : public Interface {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, *InterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    virtual ~ComObject() = default;

private:
    LONG references_ = 1;
};

template <typename Interface, const IID* InterfaceId, typename Signature = decltype(&Interface::Invoke)>
class Callback;

// A handler around one plain function with the interface's own Invoke signature.
template <typename Interface, const IID* InterfaceId, typename Owner, typename... Args>
class Callback<Interface, InterfaceId, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final
    : public ComObject<Interface, InterfaceId> {
public:
    using Function = HRESULT (*)(Args...);
    explicit Callback(Function function) : function_(function) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    Function function_;
};

// Creates a handler holding the caller's one reference; null only when memory runs out.
template <typename Interface, const IID* InterfaceId, typename Function>
Interface* MakeCallback(Function function) {
    return new (std::nothrow) Callback<Interface, InterfaceId>(function);
}

// The environment options: additional browser arguments and target version as given, every other option at the
// stock default (no language, no single sign-on). Getters hand out CoTaskMemAlloc'd copies, null for an unset text.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, &IID_ICoreWebView2EnvironmentOptions> {
public:
    EnvironmentOptions();

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    std::optional<std::wstring> additionalBrowserArguments_;
    std::optional<std::wstring> language_;
    std::optional<std::wstring> targetCompatibleBrowserVersion_;
    BOOL allowSingleSignOnUsingOSPrimaryAccount_ = FALSE;
};

// Takes a text the control handed out: copies it, frees it with CoTaskMemFree, and gives nothing for null.
std::optional<std::wstring> TakeCoTaskText(LPWSTR text);
