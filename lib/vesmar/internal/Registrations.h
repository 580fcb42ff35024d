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

// The records of an answer `{"data": [...]}`, in their order; nothing when the text is not such
// an object. An element is skipped unless it is an object holding "serial", "id" and a product
// code ("sku") that is a non-empty string: a record without a code names no product.
std::optional<std::vector<RegistrationRecord>> parseRegistrations(std::string_view answer);

} // namespace vantrix::vesmar::internal
