// Lenient readers of request fields: clients send ids and pages as numbers or as texts.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace content_server {

using Json = nlohmann::json;

// An integer given as a JSON number or as decimal text ("7", 7); empty otherwise, and for a
// number outside int64 (a fraction is cut toward zero).
std::optional<int64_t> intField(const Json& object, const char* key);

// A text value, or a number written as text; "" when absent or of another kind.
std::string textField(const Json& object, const char* key);

}  // namespace content_server
