// Speed of the readers of outside input on texts of megabytes, shaped the ways that would make a careless scan
// quadratic. Prints the best of a few runs per shape and size; time per character that stays flat as the size grows
// means the scan is linear. Built and run by bench/readers-bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "browser/json_fields.h"
#include "config/app_config.h"

namespace {

std::wstring Repeat(const std::wstring& piece, std::size_t length) {
    std::wstring text;
    text.reserve(length + piece.size());
    while (text.size() < length) text += piece;
    return text;
}

double BestMilliseconds(const std::function<void()>& run, int runs = 5) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

volatile std::size_t gSink;  // keeps the results alive

struct Shape {
    const char* name;
    std::function<std::wstring(std::size_t)> make;
    const wchar_t* key;
    bool number;
};

}  // namespace

int main() {
    const std::vector<Shape> shapes = {
        {"long string value", [](std::size_t n) { return L"{\"type\":\"" + std::wstring(n, L'a') + L"\"}"; }, L"type",
         false},
        {"unterminated value", [](std::size_t n) { return L"{\"type\":\"" + std::wstring(n, L'a'); }, L"type", false},
        {"fields with numbers", [](std::size_t n) { return Repeat(L"\"type\":5,", n); }, L"type", false},
        {"key overlapping itself", [](std::size_t n) { return Repeat(L"\"type", n); }, L"type", false},
        {"near names, long key", [](std::size_t n) { return Repeat(L"\"orientatio\"", n); }, L"orientation", false},
        {"only quotation marks", [](std::size_t n) { return std::wstring(n, L'"'); }, L"type", false},
        {"blanks, no colon", [](std::size_t n) { return L"\"type\"" + std::wstring(n, L' '); }, L"type", false},
        {"colons, no value", [](std::size_t n) { return Repeat(L"\"width\": :", n); }, L"width", true},
        {"leading zeros", [](std::size_t n) { return L"\"width\":" + std::wstring(n, L'0') + L"7"; }, L"width", true},
        {"digits past 32 bits", [](std::size_t n) { return L"\"width\":" + std::wstring(n, L'9'); }, L"width", true},
    };
    std::printf("%-24s %8s %10s %10s\n", "page message shape", "MiB", "ms", "ns/char");
    for (const auto& shape : shapes) {
        for (const std::size_t mebi : {1, 4, 16}) {
            const std::wstring text = shape.make(mebi << 20);
            const double ms = BestMilliseconds([&] {
                gSink = shape.number ? static_cast<std::size_t>(GetJsonInt(text, shape.key))
                                     : GetJsonString(text, shape.key).size();
            });
            std::printf("%-24s %8zu %10.2f %10.3f\n", shape.name, mebi, ms, ms * 1e6 / static_cast<double>(text.size()));
        }
    }

    // The regular expression the readers replaced, where it still survives (it recursed per character).
    std::printf("\n%-24s %8s %10s %10s\n", "against std::wregex", "chars", "scan ms", "regex ms");
    for (const std::size_t chars : {1000, 4000}) {
        const std::wstring text = L"{\"type\":\"" + std::wstring(chars, L'a') + L"\"}";
        const double scan = BestMilliseconds([&] { gSink = GetJsonString(text, L"type").size(); }, 20);
        const double regex = BestMilliseconds([&] {
            std::wsmatch match;
            const std::wregex pattern(L"\\\"type\\\"\\s*:\\s*\\\"([^\\\"]*)\\\"");
            gSink = std::regex_search(text, match, pattern) ? match[1].length() : 0;
        }, 20);
        std::printf("%-24s %8zu %10.4f %10.4f\n", "long string value", chars, scan, regex);
    }

    // config.ini's text at the largest size that is read.
    std::string ini = "[Game]\nTitle=Big\n";
    while (ini.size() + 64 < kMaxConfigBytes) ini += "Key" + std::to_string(ini.size()) + " = some value ; text\n";
    const double iniMs = BestMilliseconds([&] { gSink = ParseIniText(ini).size(); });
    std::printf("\nParseIniText, %zu bytes, %zu keys: %.2f ms\n", ini.size(), ParseIniText(ini).size(), iniMs);
    return 0;
}
