// A start that finds the game already running hands over to the running instance and ends. That instance may be at
// any stage of its life: answering, still starting (it holds the instance but has no window yet), closing, or hung.
// What a second start does in each, how long it waits, and what it logs are decided here for both builds; a
// platform only finds the running instance, asks it, and waits for its end.
#pragma once

#include <functional>

// How the running instance answered when it was asked to take this start.
enum class RunningInstance {
    TookStart,     // it answered: its window comes forward
    NoWindowYet,   // it holds the instance but has no window to ask yet: it is still starting
    Closing,       // its window refused the start because it closes, or went while it was asked
    NotAnswering,  // it did not answer within kRunningInstanceAnswerMs
};

// How the second start ends.
enum class SecondStart {
    HandedOver,  // the running instance took the start: this one ends
    GaveUp,      // no hand-over within the bounds: this one ends, and the log says why
    RunsItself,  // the running instance has ended meanwhile: this start goes on as the one instance
};

// A window that does not answer in this time is taken as hung (a running game answers at once).
inline constexpr int kRunningInstanceAnswerMs = 5000;
// A first instance makes its window within a second of its start; a player who starts twice in a row meets it
// before that. Past this bound it is taken as stuck in its start.
inline constexpr int kStartingInstanceWindowMs = 10000;
// How often a second start looks again for the window of an instance that is still starting.
inline constexpr int kStartingInstanceLookMs = 100;
// A closing instance lets its page save and its engine end (about 2.5 s at most); this start waits for that.
inline constexpr int kClosingInstanceEndMs = 15000;

extern const wchar_t kSecondStartWaitedForWindowLog[];
extern const wchar_t kSecondStartNoWindowLog[];
extern const wchar_t kSecondStartNotAnsweringLog[];
extern const wchar_t kSecondStartClosingLog[];

// What the platform does for a second start.
struct RunningInstanceCalls {
    // Finds the running instance's window and asks it to take this start, within kRunningInstanceAnswerMs.
    std::function<RunningInstance()> ask;
    // Waits up to `ms` for the running instance to end; true once it has (this start is then the instance).
    std::function<bool(int ms)> waitForEnd;
};

// Hands over to the running instance: asks it, and while it has no window yet asks again, within the bounds
// above. Logs one line when the hand-over was not immediate; an ordinary hand-over writes nothing.
SecondStart RunSecondStart(const RunningInstanceCalls& calls);
