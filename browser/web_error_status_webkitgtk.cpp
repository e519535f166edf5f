/*
 * Translates the errors WebKitGTK reports for a failed load into the core's status numbers. An
 * error's domain and code are checked against WebKit's policy domain first, then looked up in a
 * table; certificate problems come as a set of flags instead and are tested in a fixed order.
 * Nothing is kept between calls, and both paths end in a fallback, so the caller gets a status for
 * errors not named here too.
 */
#include "browser/web_error_status_webkitgtk.h"

#include <webkit2/webkit2.h>

namespace {

// libsoup is reached only through WebKit; its domain is known here by name.
GQuark SoupSessionErrorQuark() { return g_quark_from_static_string("soup-session-error-quark"); }

// The domain is held as a function because GLib hands out quark numbers at run time, so they
// cannot be written into the table as constants.
struct ErrorRow {
    GQuark (*domain)();
    int code;
    std::int32_t status;
    bool isCancellation;
};

// The network process forwards GLib, libsoup and WebKit errors with their own domains; codes not listed are unknown.
const ErrorRow kErrorTable[] = {
    {g_io_error_quark, G_IO_ERROR_CONNECTION_REFUSED, kWebErrorCannotConnect, false},
    {g_io_error_quark, G_IO_ERROR_TIMED_OUT, kWebErrorTimeout, false},
    {g_io_error_quark, G_IO_ERROR_HOST_UNREACHABLE, kWebErrorServerUnreachable, false},
    {g_io_error_quark, G_IO_ERROR_NETWORK_UNREACHABLE, kWebErrorDisconnected, false},
    {g_io_error_quark, G_IO_ERROR_NOT_CONNECTED, kWebErrorDisconnected, false},
    {g_io_error_quark, G_IO_ERROR_HOST_NOT_FOUND, kWebErrorHostNameNotResolved, false},
    {g_io_error_quark, G_IO_ERROR_CONNECTION_CLOSED, kWebErrorConnectionReset, false},
    {g_io_error_quark, G_IO_ERROR_PARTIAL_INPUT, kWebErrorConnectionAborted, false},
    {g_io_error_quark, G_IO_ERROR_PROXY_FAILED, kWebErrorCannotConnect, false},
    {g_io_error_quark, G_IO_ERROR_CANCELLED, kWebErrorOperationCanceled, true},
    {g_resolver_error_quark, G_RESOLVER_ERROR_NOT_FOUND, kWebErrorHostNameNotResolved, false},
    {g_resolver_error_quark, G_RESOLVER_ERROR_TEMPORARY_FAILURE, kWebErrorHostNameNotResolved, false},
    {g_tls_error_quark, G_TLS_ERROR_BAD_CERTIFICATE, kWebErrorCertificateIsInvalid, false},
    {g_tls_error_quark, G_TLS_ERROR_CERTIFICATE_REQUIRED, kWebErrorClientCertificateContainsErrors, false},
    {g_tls_error_quark, G_TLS_ERROR_NOT_TLS, kWebErrorHttpInvalidServerResponse, false},
    {g_tls_error_quark, G_TLS_ERROR_HANDSHAKE, kWebErrorCertificateIsInvalid, false},
    {SoupSessionErrorQuark, 0 /* PARSING */, kWebErrorHttpInvalidServerResponse, false},
    {SoupSessionErrorQuark, 1 /* ENCODING */, kWebErrorHttpInvalidServerResponse, false},
    {SoupSessionErrorQuark, 2 /* TOO_MANY_REDIRECTS */, kWebErrorRedirectFailed, false},
    {SoupSessionErrorQuark, 4 /* REDIRECT_NO_LOCATION */, kWebErrorRedirectFailed, false},
    {SoupSessionErrorQuark, 5 /* REDIRECT_BAD_URI */, kWebErrorRedirectFailed, false},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_CANCELLED, kWebErrorOperationCanceled, true},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_TRANSPORT, kWebErrorCannotConnect, false},
    {webkit_plugin_error_quark, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, kWebErrorOperationCanceled, true},
};

}  // namespace

LoadErrorReport MapLoadError(GQuark domain, int code) {
    // Every policy error is an interruption (an ignored redirect, a download, a blocked port): the page stays.
    if (domain == WEBKIT_POLICY_ERROR) return {kWebErrorOperationCanceled, true};
    for (const ErrorRow& row : kErrorTable) {
        // Domain and code must both match, since codes repeat between domains: 0 is
        // G_RESOLVER_ERROR_NOT_FOUND and also the soup row for parsing. Comparing the code first
        // spares the quark call on rows that cannot match.
        if (row.code == code && row.domain() == domain) return {row.status, row.isCancellation};
    }
    // An unlisted pair, such as soup code 3, counts as a real failure with kWebErrorUnknown, not
    // as a cancellation.
    return {};
}

// Several flags can be set at once but one number goes out, so the first test that matches wins: a
// certificate that is both expired and issued for another host gives 1, not 2. Other flags, such
// as an unknown issuer, end as kWebErrorCertificateIsInvalid.
std::int32_t MapTlsErrors(GTlsCertificateFlags errors) {
    if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) return kWebErrorCertificateCommonNameIsIncorrect;
    if (errors & G_TLS_CERTIFICATE_EXPIRED) return kWebErrorCertificateExpired;
    if (errors & G_TLS_CERTIFICATE_REVOKED) return kWebErrorCertificateRevoked;
    return kWebErrorCertificateIsInvalid;
}
