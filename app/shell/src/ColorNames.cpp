// Colour names: the table search and the process-wide memo in front of it.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "ColorNameTable.h"
#include "shell/ColorExpanded.h"

namespace shell {

std::optional<ui::Color> searchForColorByName(std::string_view name) {
    // A name holding the table's separators could match across two entries
    // (",white#ffffff,black#" is in the text): no real name has them.
    if (name.find_first_of(",#") != std::string_view::npos) return std::nullopt;
    const std::string key = "," + std::string(name) + "#";
    const size_t at = kColorNameTable.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string digits(kColorNameTable.substr(at + key.size(), 6));
    unsigned hex = 0;
    if (std::sscanf(digits.c_str(), "%x", &hex) != 1) return std::nullopt;
    return colorWithRGBHex(hex);
}

std::optional<ui::Color> colorWithName(std::string_view name) {
    // Name to colour, or to nothing for a name known to be missing.
    static std::mutex memoMutex;
    static std::map<std::string, std::optional<ui::Color>, std::less<>> memo;
    std::lock_guard lock(memoMutex);
    if (auto it = memo.find(name); it != memo.end()) return it->second;
    auto color = searchForColorByName(name);
    memo.emplace(std::string(name), color);
    return color;
}

}  // namespace shell
