/*
 * Swaps a per-key last-refresh time, kept as formatted text in the shared user defaults: it
 * returns the stored time and stores now in its place.
 */
#include "shell/RefreshTimes.h"

#include <foundation/DateFormatter.h>
#include <foundation/UserDefaults.h>

#include <net/service/CommUtils.h>

namespace shell {

foundation::Date takeLastRefreshTime(const std::string& key, const char* pattern) {
    const foundation::DateFormatter formatter(pattern);
    auto& defaults = net::CommUtils::userDefaults();
    const foundation::Date now = foundation::Date::now(net::CommUtils::clock());
    // When the stored text fails to parse with the pattern, now is returned, so the caller sees no
    // gap.
    const foundation::Date stored = formatter.parse(defaults.stringForKey(key)).value_or(now);
    defaults.set(key, formatter.format(now));
    (void)defaults.synchronize();
    return stored;
}

}  // namespace shell
