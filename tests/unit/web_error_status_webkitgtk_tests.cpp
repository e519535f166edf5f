// WebKitGTK's load errors as the numbers the log shows ("Navigation failed, status=N").
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include "browser/web_error_status_webkitgtk.h"

namespace {

struct LoadErrorCase {
    const char* name;
    // Error codes are only unique within their domain, so both are needed to identify an error.
    GQuark domain;
    int code;
    std::int32_t status;
    bool isCancellation;
};

// In this table status 14 and the cancellation flag go together: a load that was replaced, turned
// into a download or stopped by policy is no failure of the site. Status 0 is the fallback for a
// code or a domain without an entry of its own, and for WebKit's general failure.
TEST(WebErrorStatusWebKitGtk, LoadErrorsBecomeTheControlsStatusNumbers) {
    // GLib gives the same quark for the same string, so the domain can be named without including
    // libsoup's header. That is also why the codes of the two soup rows are plain numbers.
    const GQuark soup = g_quark_from_static_string("soup-session-error-quark");
    const LoadErrorCase cases[] = {
        {"refused connection", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, 12, false},
        {"unknown host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, 13, false},
        {"resolver unavailable", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, 13, false},
        {"timeout", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, 7, false},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, 6, false},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, 11, false},
        {"reset by peer", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, 10, false},
        {"bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, 5, false},
        {"too many redirects", soup, 2, 15, false},
        {"garbled response", soup, 0, 8, false},
        {"replaced by a newer load", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, 14, true},
        {"ignored redirect", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, 14,
         true},
        {"download instead of a page", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, 14, true},
        {"cancelled stream", G_IO_ERROR, G_IO_ERROR_CANCELLED, 14, true},
        {"generic WebKit failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, 0, false},
        {"unlisted code", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, 0, false},
        {"unlisted domain", g_quark_from_static_string("kavri-test-error-quark"), 39, 0, false},
    };
    for (const LoadErrorCase& c : cases) {
        // The name in each message below tells which row failed, as the loop goes on after a
        // mismatch.
        const LoadErrorReport report = MapLoadError(c.domain, c.code);
        EXPECT_EQ(report.status, c.status) << c.name;
        EXPECT_EQ(report.isCancellation, c.isCancellation) << c.name;
    }
}

// Each flag is tried alone first, and then two together. An expired certificate from an unknown
// authority gives 2, not 5, so expiry has to be tested before the authority.
TEST(WebErrorStatusWebKitGtk, CertificateProblemsNameTheirKind) {
    EXPECT_EQ(MapTlsErrors(G_TLS_CERTIFICATE_BAD_IDENTITY), 1);
    EXPECT_EQ(MapTlsErrors(G_TLS_CERTIFICATE_EXPIRED), 2);
    EXPECT_EQ(MapTlsErrors(G_TLS_CERTIFICATE_REVOKED), 4);
    EXPECT_EQ(MapTlsErrors(G_TLS_CERTIFICATE_UNKNOWN_CA), 5);
    // In C++ the | of two flags gives an integer, which has to be cast back to the enum type.
    EXPECT_EQ(MapTlsErrors(static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED)),
              2);
}

}  // namespace
