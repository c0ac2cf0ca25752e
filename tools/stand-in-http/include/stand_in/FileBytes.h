// Reading a file the stand-ins serve: its bytes in one read, sized before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace stand_in {

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace stand_in
