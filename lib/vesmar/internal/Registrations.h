#pragma once

// Reads the product API's answer listing the products registered to the account.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrix::vesmar::internal {

struct RegistrationRecord {
    std::string sku;
    std::string serial;
    std::int64_t id = 0;

    bool operator==(const RegistrationRecord&) const = default;
};

// The records of an answer `{"data": [...]}`, one for each element that is an object holding
// "sku", "serial" and "id", in their order; nothing when the text is not such an object. A code
// or serial that is no string reads as empty text (the application drops unknown codes).
std::optional<std::vector<RegistrationRecord>> parseRegistrations(std::string_view answer);

} // namespace vantrix::vesmar::internal
