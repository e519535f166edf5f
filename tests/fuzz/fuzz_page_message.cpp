// The field readers against anything a page could post. Short texts are also read by the regular expressions that
// first defined the rules (they recurse per character, so only short ones), and both must agree.
#include <cstdlib>

#include "browser/json_fields.h"
#include "tests/fakes/json_fields_reference.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::size_t kCompareUpTo = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring json = WideFromFuzzBytes(data, size);
    for (const wchar_t* key : {L"type", L"width", L"height", L"orientation", L"t"}) {
        const std::wstring text = GetJsonString(json, key);
        const std::int32_t number = GetJsonInt(json, key);
        if (text.size() > json.size() || text.find(L'"') != std::wstring::npos || number < 0) std::abort();
        if (json.size() <= kCompareUpTo && (text != RegexString(json, key) || number != RegexInt(json, key)))
            std::abort();
    }
    return 0;
}
