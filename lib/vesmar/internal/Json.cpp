/*
 * Reads JSON without exceptions reaching the caller. Text is first scanned for nesting depth, then
 * parsed, and a failure of either step becomes a null value. The member readers accept that null
 * like any other non-object and answer with a default, so a caller can parse and read without a
 * check in between.
 */
#include "lib/vesmar/internal/Json.h"

#include <cmath>
#include <limits>

namespace vantrix::vesmar::internal {

namespace {

// Deep nesting would make printing and comparing recurse without bound; no document the
// library reads comes anywhere near this.
constexpr int kMaxJsonDepth = 64;

bool nestsTooDeep(std::string_view text)
{
    // Brackets inside strings don't count. Depth 64 passes, a 65th open bracket fails. Surplus
    // closing brackets can make it negative, but the parser rejects such text anyway.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The pointer leads into object: it is valid only while object lives and stays unmodified.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(std::string(name));
    return it == object.end() ? nullptr : &*it;
}

} // namespace

// The text "null" gives the same result as a failure.
nlohmann::json parseJson(std::string_view text)
{
    if (nestsTooDeep(text))
        return nullptr;
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return nullptr;
    return value;
}

std::string stringMember(const nlohmann::json& object, std::string_view name)
{
    const auto* member = findMember(object, name);
    if (!member || !member->is_string())
        return {};
    return member->get<std::string>();
}

std::int64_t intMember(const nlohmann::json& object, std::string_view name)
{
    const auto* member = findMember(object, name);
    if (!member)
        return 0;
    // Must come before the is_number_integer test, which is true for unsigned values too:
    // 9223372036854775808 would skip the clamp to the maximum.
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    if (member->is_number_integer())
        return member->get<std::int64_t>();
    if (member->is_number_float()) {
        const double value = std::trunc(member->get<double>());
        if (std::isnan(value))
            return 0;
        // 2^63 is about 9.223e18, so values between these two bounds fit the cast; 1.9 becomes 1
        // and -1.9 becomes -1.
        if (value >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (value <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(value);
    }
    return 0;
}

// Zero, false and empty arrays count as present; only missing, null and empty-string members fail.
bool hasMembers(const nlohmann::json& object, std::initializer_list<std::string_view> names)
{
    if (!object.is_object())
        return false;
    for (auto name : names) {
        const auto* member = findMember(object, name);
        if (!member || member->is_null())
            return false;
        if (member->is_string() && member->get_ref<const std::string&>().empty())
            return false;
    }
    return true;
}

std::string dumpJson(const nlohmann::json& value)
{
    // dump throws on a string that is not valid UTF-8. Since even an empty JSON string prints as
    // two quotes, an empty result always means failure.
    try {
        return value.dump();
    } catch (...) {
        return {};
    }
}

} // namespace vantrix::vesmar::internal
