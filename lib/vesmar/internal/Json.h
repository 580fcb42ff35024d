#pragma once

// The library's JSON reading rules, shared by every part that reads server answers or
// stored records. Nothing here throws: outside input must never take the worker down.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantrix::vesmar::internal {

// Text that is not valid JSON (or nests deeper than any answer of ours would) parses to null.
nlohmann::json parseJson(std::string_view text);

// A string member's text; "" for a missing member, another type or a non-object container.
std::string stringMember(const nlohmann::json& object, std::string_view name);

// An integer member's value; a floating-point number truncated toward zero (saturated at
// the 64-bit range); anything else 0.
std::int64_t intMember(const nlohmann::json& object, std::string_view name);

// True when the value is an object and each named member is present, not null and, when a
// string, not empty.
bool hasMembers(const nlohmann::json& object, std::initializer_list<std::string_view> names);

// Compact JSON with object members in ascending byte order; "" when it cannot be written
// (invalid UTF-8 inside a string, for instance).
std::string dumpJson(const nlohmann::json& value);

} // namespace vantrix::vesmar::internal
