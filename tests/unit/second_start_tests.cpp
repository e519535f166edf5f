// A second start against a running instance at each stage of its life: answering, still starting, hung, closing,
// ending meanwhile. The platform's asks and waits are scripted; the outcome, the waits and the log are the core's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/second_start.h"
#include "test_support.h"

namespace {

using RI = RunningInstance;

// Stands in for the running instance: it plays back scripted answers and notes each ask and wait,
// so the test can check both the outcome and the time spent without any time passing.
struct Script {
    std::vector<RI> answers;  // one per ask; the last one repeats
    int endsAtWait = 0;       // the running instance has ended by this wait (1 is the first); 0: it never ends
    int asks = 0;
    std::vector<int> waitsMs;

    RunningInstanceCalls Calls() {
        // Both functions capture this, so the Script must stay alive and in place for as long as
        // the returned calls are used.
        return {[this] {
                    // The index stops at the last answer, which makes one NoWindowYet stand for an
                    // instance that never gets a window. The list must not be empty, since size()
                    // - 1 would wrap around.
                    const RI answer = answers[std::min<std::size_t>(static_cast<std::size_t>(asks), answers.size() - 1)];
                    ++asks;
                    return answer;
                },
                [this](int ms) {
                    waitsMs.push_back(ms);
                    // The current wait is already in the list, so the first one counts as 1; once
                    // ended, the instance stays ended.
                    return endsAtWait != 0 && static_cast<int>(waitsMs.size()) >= endsAtWait;
                }};
    }
};

int Sum(const std::vector<int>& values) {
    int sum = 0;
    for (const int v : values) sum += v;
    return sum;
}

// Copies character by character without decoding, which is right for ASCII text only.
std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

TEST(SecondStart, EachStageOfTheRunningInstanceEndsWithinItsBound) {
    // The instance is asked once before the first wait and once after each, hence looksForWindow +
    // 1 asks when no window comes. The expected total wait also needs the look interval to divide
    // the window bound evenly.
    const int looksForWindow = kStartingInstanceWindowMs / kStartingInstanceLookMs;
    // An instance that ends at the third wait has been asked three times, as its end is noticed
    // from the wait and no fourth ask follows.
    const struct Case {
        const char* name;
        std::vector<RI> answers;
        int endsAtWait;
        SecondStart outcome;
        int asks;
        int waitedMs;
        std::vector<std::string> log;
    } cases[] = {
        {"answers at once: nothing logged", {RI::TookStart}, 0, SecondStart::HandedOver, 1, 0, {}},
        {"still starting, its window comes", {RI::NoWindowYet, RI::NoWindowYet, RI::TookStart}, 0,
         SecondStart::HandedOver, 3, 2 * kStartingInstanceLookMs, {Narrow(kSecondStartWaitedForWindowLog)}},
        {"still starting, no window within the bound", {RI::NoWindowYet}, 0, SecondStart::GaveUp, looksForWindow + 1,
         kStartingInstanceWindowMs, {Narrow(kSecondStartNoWindowLog)}},
        {"still starting, ends before its window", {RI::NoWindowYet}, 3, SecondStart::RunsItself, 3,
         3 * kStartingInstanceLookMs, {}},
        {"hung: not waited on", {RI::NotAnswering}, 0, SecondStart::GaveUp, 1, 0,
         {Narrow(kSecondStartNotAnsweringLog)}},
        {"its window comes but hangs", {RI::NoWindowYet, RI::NotAnswering}, 0, SecondStart::GaveUp, 2,
         kStartingInstanceLookMs, {Narrow(kSecondStartNotAnsweringLog)}},
        {"closing, ends within the bound", {RI::Closing}, 1, SecondStart::RunsItself, 1, kClosingInstanceEndMs, {}},
        {"closing, does not end", {RI::Closing}, 0, SecondStart::GaveUp, 1, kClosingInstanceEndMs,
         {Narrow(kSecondStartClosingLog)}},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogInto(folder);
        Script script{c.answers, c.endsAtWait, 0, {}};
        EXPECT_EQ(RunSecondStart(script.Calls()), c.outcome);
        EXPECT_EQ(script.asks, c.asks);
        // Only the sum is compared, so how a bound is split into single waits is left open.
        EXPECT_EQ(Sum(script.waitsMs), c.waitedMs);
        EXPECT_EQ(LogMessages(), c.log);
    }
}

}  // namespace
