// The SDK's configuration property list on arbitrary text: what it reads writes back to a
// document that reads the same, and every value gives a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConfigSrc/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dictionary = sdk::ReadPropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!dictionary) return 0;
    for (const auto& [key, value] : *dictionary) (void)sdk::PropertyFloatValue(value);
    const auto again = sdk::ReadPropertyList(sdk::WritePropertyList(*dictionary));
    if (!again || again->size() != dictionary->size()) std::abort();
    for (const auto& [key, value] : *dictionary) {
        const auto found = again->find(key);
        if (found == again->end() || found->second.index() != value.index()) std::abort();
        if (const double* number = std::get_if<double>(&value)) {
            const double back = std::get<double>(found->second);
            if (!(back == *number || (std::isnan(back) && std::isnan(*number)))) std::abort();
        } else if (std::get<std::string>(found->second) != std::get<std::string>(value)) {
            std::abort();
        }
    }
    return 0;
}
