// The names of the copies a replacement writes beside its target: what a crash mid-write leaves
// behind, for the next writer of the target to recognise and remove.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// ".<target name>.", followed by a UUID and ".tmp".
inline std::string leftoverPrefix(std::string_view targetName) { return "." + std::string(targetName) + "."; }

// Only the whole shape counts, the UUID's length included: ".a.b.<uuid>.tmp" is a copy of "a.b",
// never of "a".
inline bool isLeftoverName(std::string_view fileName, std::string_view targetName) {
    constexpr std::string_view kSuffix = ".tmp";
    constexpr size_t kUuidLength = 36;
    // ".", the name, ".", the UUID and the suffix, compared without making the prefix.
    return fileName.size() == targetName.size() + 2 + kUuidLength + kSuffix.size() && fileName[0] == '.' &&
           fileName.substr(1, targetName.size()) == targetName && fileName[targetName.size() + 1] == '.' &&
           fileName.ends_with(kSuffix);
}

}  // namespace foundation
