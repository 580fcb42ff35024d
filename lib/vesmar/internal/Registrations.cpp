/*
 * Turns an account's product listing into records, refusing the whole answer for a wrong outer
 * shape but skipping unfit elements singly.
 */
#include "lib/vesmar/internal/Registrations.h"

#include "lib/vesmar/internal/Json.h"

namespace vantrix::vesmar::internal {

std::optional<std::vector<RegistrationRecord>> parseRegistrations(std::string_view answer)
{
    const nlohmann::json document = parseJson(answer);
    // The order matters: on a const document, operator[] with a missing key is undefined, so
    // contains comes first.
    if (!document.is_object() || !document.contains("data") || !document["data"].is_array())
        return std::nullopt;
    std::vector<RegistrationRecord> list;
    for (const auto& element : document["data"]) {
        if (!element.is_object() || !element.contains("sku") || !element.contains("serial") || !element.contains("id"))
            continue;
        list.push_back({stringMember(element, "sku"), stringMember(element, "serial"), intMember(element, "id")});
    }
    // May be empty: `{"data": []}` gives an empty list, not nullopt.
    return list;
}

} // namespace vantrix::vesmar::internal
