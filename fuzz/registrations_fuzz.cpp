// Fuzz target: the product API's list of the account's registered products. Whatever the text,
// reading it twice gives the same records; a list is read only from an object holding a "data"
// array; and its records are that array's complete elements (an object with "sku", "serial" and
// "id"), in order, one each, none invented or lost.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Registrations.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vantrix::vesmar::internal;

namespace {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "registrations_fuzz: %s\n", what);
    std::abort();
}

bool IsComplete(const nlohmann::json& element)
{
    return element.is_object() && element.contains("sku") && element.contains("serial") && element.contains("id");
}

// A member's text as the record must carry it: the string itself, empty for any other value.
std::string TextOf(const nlohmann::json& element, const char* name)
{
    const nlohmann::json& value = element[name];
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const auto records = parseRegistrations(text);
    Require(records == parseRegistrations(text), "two readings differ");
    const nlohmann::json document = parseJson(text);
    const bool listed = document.is_object() && document.contains("data") && document["data"].is_array();
    Require(records.has_value() == listed, "a list read from something that is no data array, or refused");
    if (!records)
        return 0;
    std::vector<const nlohmann::json*> complete;
    for (const nlohmann::json& element : document["data"])
        if (IsComplete(element))
            complete.push_back(&element);
    Require(records->size() == complete.size(), "not one record for each complete element");
    for (size_t i = 0; i < complete.size(); ++i) {
        const RegistrationRecord& record = (*records)[i];
        Require(record.sku == TextOf(*complete[i], "sku") && record.serial == TextOf(*complete[i], "serial"),
                "a record's code or serial is not its element's");
        Require(record.id == intMember(*complete[i], "id"), "a record's id is not its element's");
    }
    return 0;
}
