#include "app/second_start.h"

#include "log/log.h"

// The lines name the bounds.
static_assert(kStartingInstanceWindowMs == 10000 && kRunningInstanceAnswerMs == 5000 && kClosingInstanceEndMs == 15000);

const wchar_t kSecondStartWaitedForWindowLog[] =
    L"Second start: the running instance was still starting; handed over once its window was there";
const wchar_t kSecondStartNoWindowLog[] =
    L"Second start: the running instance is still starting and has no window after 10 s; this start ends";
const wchar_t kSecondStartNotAnsweringLog[] =
    L"Second start: the running instance is not responding (no answer within 5 s); this start ends";
const wchar_t kSecondStartClosingLog[] =
    L"Second start: the running instance is closing and has not ended after 15 s; this start ends";

SecondStart RunSecondStart(const RunningInstanceCalls& calls) {
    int waitedForWindowMs = 0;
    for (;;) {
        switch (calls.ask()) {
            case RunningInstance::TookStart:
                if (waitedForWindowMs > 0) WriteLog(kSecondStartWaitedForWindowLog);
                return SecondStart::HandedOver;
            case RunningInstance::NotAnswering:
                // A hung game is already on the player's screen, and the desktop marks it as not responding:
                // waiting on it would only keep this start around unseen.
                WriteLog(kSecondStartNotAnsweringLog);
                return SecondStart::GaveUp;
            case RunningInstance::Closing:
                // Were this start to end, the player would be left with no game once that window is gone.
                if (calls.waitForEnd(kClosingInstanceEndMs)) return SecondStart::RunsItself;
                WriteLog(kSecondStartClosingLog);
                return SecondStart::GaveUp;
            case RunningInstance::NoWindowYet:
                if (waitedForWindowMs >= kStartingInstanceWindowMs) {
                    WriteLog(kSecondStartNoWindowLog);
                    return SecondStart::GaveUp;
                }
                // An instance that ends before its window leaves the start to this one.
                if (calls.waitForEnd(kStartingInstanceLookMs)) return SecondStart::RunsItself;
                waitedForWindowMs += kStartingInstanceLookMs;
                break;
        }
    }
}
