/*
 * Reads request fields leniently. intField takes an int64 from a JSON number or from decimal text,
 * and refuses values beyond int64. textField returns a string as it is, or a number as its JSON
 * spelling.
 */
#include "JsonFields.h"

#include <charconv>

namespace content_server {

std::optional<int64_t> intField(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // Numbers beyond int64 are no integer field (an unsigned one would wrap, a double overflow).
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // 9.2e18 lies just inside int64's range of about ±9.22e18, so the cast is defined; NaN
        // fails both comparisons and is refused.
        if (!(value > -9.2e18 && value < 9.2e18)) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (!it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text must be a whole decimal: "7" gives 7, while " 7", "+7" and "7.0" give nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string textField(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // A number is spelt as JSON writes it: 7 becomes "7" and 1.5 becomes "1.5".
    if (it->is_number()) return it->dump();
    return {};
}

}  // namespace content_server
