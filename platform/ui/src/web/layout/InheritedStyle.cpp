#include "web/layout/InheritedStyle.h"

#include <set>
#include <string>
#include <string_view>

namespace ui::web {

const char* InheritedStyle::keptName(const char* name) {
    // The names litehtml asks for, a set it knows in advance: never more than a few dozen.
    thread_local std::set<std::string, std::less<>> names;
    auto kept = names.find(std::string_view(name));
    if (kept == names.end()) kept = names.emplace(name).first;
    return kept->c_str();
}

}  // namespace ui::web
