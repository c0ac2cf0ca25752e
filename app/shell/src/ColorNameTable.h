// The colour-name table behind colorWithName.
#pragma once

#include <string_view>

namespace shell {

extern const std::string_view kColorNameTable;

}  // namespace shell
