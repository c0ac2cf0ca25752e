// The names of the copies a replacement writes beside its target: what a crash mid-write leaves
// behind, for the target's owner to recognise and remove.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// ".<target name>.", followed by a UUID and ".tmp".
inline std::string leftoverPrefix(std::string_view targetName) { return "." + std::string(targetName) + "."; }

}  // namespace foundation
