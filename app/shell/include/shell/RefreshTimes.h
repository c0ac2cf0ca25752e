// The last-load times paged lists keep in the user defaults for their pull strips.
#pragma once

#include <foundation/Date.h>

#include <string>

namespace shell {

// The time stored under `key` as text in the date `pattern` (now when nothing readable is
// stored), and stores the current time in its place, saving the defaults at once. The session
// store's defaults and clock are used.
foundation::Date takeLastRefreshTime(const std::string& key, const char* pattern);

}  // namespace shell
