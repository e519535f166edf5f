/*
 * Turns an HTTP error answer into what the player sees and when the game loads again.
 * DecideErrorAnswer picks the view from the document alone, then looks at Retry-After only for a
 * temporary status. ParseRetryAfter trims the header, reads it as plain seconds or tries three
 * date forms in turn, and passes the wait through ClampedWaitMs. The date readers share the small
 * field readers and give no value at the first mismatch. Nothing is kept between calls, and the
 * current time comes in as an argument.
 */
#include "browser/http_error_answer.h"

#include <algorithm>
#include <cstddef>

namespace {

// MonthAt turns the index into the month number, so the order matters.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A header is ASCII; anything else makes it unreadable rather than a different value.
std::optional<std::string> AsciiTrimmed(const std::wstring& value) {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && (value[begin] == L' ' || value[begin] == L'\t')) ++begin;
    while (end > begin && (value[end - 1] == L' ' || value[end - 1] == L'\t')) --end;
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        // Checked before the cast below, so narrowing to char loses nothing. A tab inside the
        // value also fails here; only those at the ends are trimmed.
        if (value[i] < 0x20 || value[i] > 0x7e) return std::nullopt;
        text.push_back(static_cast<char>(value[i]));
    }
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits at `at`.
std::optional<int> Digits(const std::string& text, std::size_t at, std::size_t count) {
    // Also covers a start past the end of the text, so callers may pass offsets they have not
    // checked.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<int> MonthAt(const std::string& text, std::size_t at) {
    if (at + 3 > text.size()) return std::nullopt;
    for (int m = 0; m < 12; ++m) {
        if (text.compare(at, 3, kMonths[m]) == 0) return m + 1;
    }
    return std::nullopt;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, so yearOfEra stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m. For 6
    // November, m is 8: 245 + 6 - 1 = 250.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 1 March of year 0 to
    // 1970-01-01. 6 November 1994: 4 * 146097 + 144155 - 719468 = 9075.
    return era * 146097 + dayOfEra - 719468;
}

// "HH:MM:SS" at `at`, in seconds of the day.
std::optional<std::int64_t> TimeAt(const std::string& text, std::size_t at) {
    const auto hours = Digits(text, at, 2);
    const auto minutes = Digits(text, at + 3, 2);
    const auto seconds = Digits(text, at + 6, 2);
    // The digit checks come first: once the seconds were read, both colon positions are known to
    // lie inside the text.
    if (!hours || !minutes || !seconds || text[at + 2] != ':' || text[at + 5] != ':') return std::nullopt;
    // Second 60 admits a leap second; it counts as the first second of the next minute.
    if (*hours > 23 || *minutes > 59 || *seconds > 60) return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<std::int64_t> UnixSeconds(std::int64_t year, int month, int day, std::int64_t secondOfDay) {
    // The month needs no check here, as the callers take it from MonthAt, which gives 1 to 12.
    if (day < 1 || day > 31) return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + secondOfDay;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> ImfFixdate(const std::string& text) {
    // The length is tested first, which keeps the fixed offsets below in range.
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text.compare(25, 4, " GMT") != 0) {
        return std::nullopt;
    }
    // The day name must be a known one, but it is not compared with the date.
    if (std::none_of(std::begin(kDays), std::end(kDays), [&](const char* d) { return text.compare(0, 3, d) == 0; })) {
        return std::nullopt;
    }
    const auto day = Digits(text, 5, 2);
    const auto month = MonthAt(text, 8);
    const auto year = Digits(text, 12, 4);
    const auto time = TimeAt(text, 17);
    if (!day || !month || !year || !time) return std::nullopt;
    return UnixSeconds(*year, *month, *day, *time);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> Rfc850Date(const std::string& text) {
    // Long day names differ in length, so the text is split at the comma and the rest has fixed
    // offsets.
    const std::size_t comma = text.find(", ");
    if (comma == std::string::npos) return std::nullopt;
    const std::string dayName = text.substr(0, comma);
    if (std::none_of(std::begin(kLongDays), std::end(kLongDays), [&](const char* d) { return dayName == d; })) {
        return std::nullopt;
    }
    const std::string rest = text.substr(comma + 2);  // "06-Nov-94 08:49:37 GMT"
    if (rest.size() != 22 || rest[2] != '-' || rest[6] != '-' || rest[9] != ' ' || rest.compare(18, 4, " GMT") != 0) {
        return std::nullopt;
    }
    const auto day = Digits(rest, 0, 2);
    const auto month = MonthAt(rest, 3);
    // 00 to 69 become 2000 to 2069, and 70 to 99 become 1970 to 1999.
    const auto shortYear = Digits(rest, 7, 2);
    const auto time = TimeAt(rest, 10);
    if (!day || !month || !shortYear || !time) return std::nullopt;
    // A two-digit year is read as the nearest one that is not far in the future.
    const int year = *shortYear < 70 ? 2000 + *shortYear : 1900 + *shortYear;
    return UnixSeconds(year, *month, *day, *time);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> AsctimeDate(const std::string& text) {
    if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' || text[19] != ' ') {
        return std::nullopt;
    }
    if (std::none_of(std::begin(kDays), std::end(kDays), [&](const char* d) { return text.compare(0, 3, d) == 0; })) {
        return std::nullopt;
    }
    const auto month = MonthAt(text, 4);
    // A day below 10 may be padded with a blank, in which case only the second column is read.
    const std::optional<int> day = text[8] == ' ' ? Digits(text, 9, 1) : Digits(text, 8, 2);
    const auto time = TimeAt(text, 11);
    const auto year = Digits(text, 20, 4);
    if (!day || !month || !year || !time) return std::nullopt;
    return UnixSeconds(*year, *month, *day, *time);
}

int ClampedWaitMs(std::int64_t seconds) {
    // Bounded in seconds before multiplying, so a far-off date cannot overflow. A date gone by is
    // negative, becomes 0 and ends as 1000 ms; 120 gives 120000.
    const std::int64_t bounded =
        std::clamp<std::int64_t>(seconds, 0, kMaxRetryAfterMs / 1000 + 1) * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(bounded, kMinRetryAfterMs, kMaxRetryAfterMs));
}

}  // namespace

bool IsTemporaryHttpError(std::int32_t httpStatusCode) {
    return httpStatusCode == 429 || httpStatusCode == 502 || httpStatusCode == 503 || httpStatusCode == 504;
}

std::optional<int> ParseRetryAfter(const std::wstring& value, std::int64_t nowUnixSeconds) {
    const std::optional<std::string> text = AsciiTrimmed(value);
    if (!text || text->empty()) return std::nullopt;
    if (std::all_of(text->begin(), text->end(), IsDigit)) {
        // Read with a ceiling: twenty digits of seconds are as far beyond the bound as ten.
        std::int64_t seconds = 0;
        // Once the ceiling is reached, further digits leave it there. It is far above the longest
        // wait in seconds, so the clamp still decides the result.
        for (char c : *text) seconds = std::min<std::int64_t>(seconds * 10 + (c - '0'), kMaxRetryAfterMs);
        return ClampedWaitMs(seconds);
    }
    // At most one form can match, since the comma's place and the day name's length tell them
    // apart.
    std::optional<std::int64_t> when = ImfFixdate(*text);
    if (!when) when = Rfc850Date(*text);
    if (!when) when = AsctimeDate(*text);
    if (!when) return std::nullopt;
    return ClampedWaitMs(*when - nowUnixSeconds);
}

ErrorAnswerDecision DecideErrorAnswer(const HttpAnswer& answer, std::int64_t nowUnixSeconds) {
    ErrorAnswerDecision decision{answer.document == AnswerDocument::Present ? ErrorAnswerView::ServerPage
                                                                            : ErrorAnswerView::FailurePage,
                                 ErrorAnswerRetry::Never, 0};
    if (!IsTemporaryHttpError(answer.status)) return decision;
    const std::optional<int> wait = answer.retryAfter ? ParseRetryAfter(*answer.retryAfter, nowUnixSeconds)
                                                      : std::nullopt;
    if (wait) {
        decision.retry = ErrorAnswerRetry::RetryAfter;
        decision.retryAfterMs = *wait;
    } else {
        // A missing header and an unreadable one end here alike.
        decision.retry = ErrorAnswerRetry::Backoff;
    }
    return decision;
}
