// WebKitGTK load errors expressed as the browser control's web error status numbers, so the log reads the same
// on every platform.
#pragma once

#include <cstdint>

#include <glib.h>
#include <gio/gio.h>

// The control's web error status values (0 unknown ... 16 unexpected error).
enum WebErrorStatus : std::int32_t {
    kWebErrorUnknown = 0,
    kWebErrorCertificateCommonNameIsIncorrect = 1,
    kWebErrorCertificateExpired = 2,
    kWebErrorClientCertificateContainsErrors = 3,
    kWebErrorCertificateRevoked = 4,
    kWebErrorCertificateIsInvalid = 5,
    kWebErrorServerUnreachable = 6,
    kWebErrorTimeout = 7,
    kWebErrorHttpInvalidServerResponse = 8,
    kWebErrorConnectionAborted = 9,
    kWebErrorConnectionReset = 10,
    kWebErrorDisconnected = 11,
    kWebErrorCannotConnect = 12,
    kWebErrorHostNameNotResolved = 13,
    kWebErrorOperationCanceled = 14,
    kWebErrorRedirectFailed = 15,
    kWebErrorUnexpectedError = 16,
};

struct LoadErrorReport {
    std::int32_t status = kWebErrorUnknown;
    bool isCancellation = false;  // the load was stopped (policy, newer load), not failed
};

// `domain` and `code` of the GError that "load-failed" carries.
LoadErrorReport MapLoadError(GQuark domain, int code);
// The certificate problems that "load-failed-with-tls-errors" reports.
std::int32_t MapTlsErrors(GTlsCertificateFlags errors);
