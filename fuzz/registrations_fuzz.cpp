// Fuzz target: the product API's list of the account's registered products. Whatever the text,
// reading it twice gives the same records; a list is read only from an object holding a "data"
// array; and its records follow that array's elements in order, each from one element and each
// with a product code.

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Registrations.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vantrix::vesmar::internal;

namespace {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "registrations_fuzz: %s\n", what);
    std::abort();
}

bool CameFrom(const RegistrationRecord& record, const nlohmann::json& element)
{
    return element.is_object() && element.contains("sku") && element["sku"].is_string() &&
           element["sku"].get_ref<const std::string&>() == record.sku &&
           stringMember(element, "serial") == record.serial && intMember(element, "id") == record.id;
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
    const nlohmann::json& data = document["data"];
    Require(records->size() <= data.size(), "more records than elements");
    size_t next = 0;
    for (const RegistrationRecord& record : *records) {
        Require(!record.sku.empty(), "a record without a product code");
        while (next < data.size() && !CameFrom(record, data[next]))
            ++next;
        Require(next < data.size(), "a record that no element gives, or out of order");
        ++next;
    }
    return 0;
}
