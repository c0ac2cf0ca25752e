// The platform's readers of outside text: URLs and references against a base, dates as
// servers write them, and the user-defaults file as a damaged disk may leave it. A URL that
// parses reads back the same from its own text, and resolves to an absolute URL that does
// too; dates are finite; a defaults file never stops the store from starting, and what is
// stored after it reads back.
//
// Input: a byte that picks the reader (modulo 3: 0 URLs, 1 dates, 2 the defaults file), then
// the text. URLs: a base, a line break, a reference.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "foundation/DateFormatter.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/Url.h"
#include "foundation/UserDefaults.h"

namespace {

void checkRoundTrip(const foundation::Url& url) {
    const auto again = foundation::Url::parse(url.text());
    if (!again || !(*again == url) || again->host() != url.host() || again->port() != url.port() ||
        again->path() != url.path() || again->query() != url.query())
        std::abort();
}

void readUrls(std::string_view text) {
    const size_t end = text.find('\n');
    const std::string_view base = text.substr(0, end);
    const std::string_view reference = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const auto url = foundation::Url::parse(base)) {
        checkRoundTrip(*url);
        (void)url->user();
        (void)url->password();
        (void)url->pathExtension();
    }
    if (const auto resolved = foundation::Url::resolve(base, reference)) {
        if (!resolved->isAbsolute()) std::abort();
        checkRoundTrip(*resolved);
    }
}

void readDates(std::string_view text) {
    if (auto date = foundation::DateFormatter::dateFromRfc1123String(text); date && !std::isfinite(date->secondsSince1970()))
        std::abort();
    static const foundation::DateFormatter stamp("yyyy-MM-dd HH:mm:ss", foundation::TimeZone::gmt());
    if (auto date = stamp.parse(text); date && !std::isfinite(date->secondsSince1970())) std::abort();
}

void readDefaults(std::string_view text) {
    static const bool quiet = (foundation::log::setMinimumLevel(foundation::log::Level::Error), true);
    (void)quiet;
    const std::filesystem::path file = fuzzing::scratchFolder("foundation_fuzz") + "defaults.json";
    std::filesystem::path aside = file;
    aside += ".corrupt";
    (void)foundation::Files::remove(aside);
    if (foundation::Files::writeFileAtomically(file, text)) std::abort();
    {
        foundation::UserDefaults defaults(file);
        (void)defaults.objectForKey("loginusername").description();
        (void)defaults.integerForKey("treeMenu12");
        defaults.set("fuzz", foundation::Value(int64_t{7}));
    }
    if (foundation::UserDefaults(file).integerForKey("fuzz") != 7) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::runPickedReader(data, size, {readUrls, readDates, readDefaults});
    return 0;
}
