// Bringing the browser control up in three stages: environment, controller, set-up and first navigation.
#pragma once

#include <cstdint>

extern const wchar_t kBrowserArguments[];
extern const wchar_t kEnvironmentRequestFailedLog[];
extern const wchar_t kEnvironmentFailedLog[];
extern const wchar_t kControllerFailedLog[];
extern const wchar_t kRuntimeNotFoundMessage[];
extern const wchar_t kEnvironmentFailedMessage[];
extern const wchar_t kControllerFailedMessage[];
extern const wchar_t kStartupFailureCaption[];

void InitWebView();
std::int32_t OnEnvironmentCreated(std::int32_t errorCode, bool hasEnvironment);
std::int32_t OnControllerCreated(std::int32_t errorCode, bool hasController);
