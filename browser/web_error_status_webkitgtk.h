// WebKitGTK load errors in the core's web error status numbers (base/web_error_status.h), so the log reads the
// same on every platform.
#pragma once

#include <cstdint>

#include <glib.h>
#include <gio/gio.h>

#include "base/web_error_status.h"

struct LoadErrorReport {
    std::int32_t status = kWebErrorUnknown;
    bool isCancellation = false;  // the load was stopped (policy, newer load), not failed
};

// `domain` and `code` of the GError that "load-failed" carries.
LoadErrorReport MapLoadError(GQuark domain, int code);
// The certificate problems that "load-failed-with-tls-errors" reports.
std::int32_t MapTlsErrors(GTlsCertificateFlags errors);
