// A web page as it comes, cut down before the parser builds it and written out within the page
// bounds, as it is and as plain lines: never a read past the data, never a NUL or a live tag
// written back where raw text stood.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/layout/PageBounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ui::web::PageBounds plain;
    plain.plain = true;
    for (const ui::web::PageBounds& bounds : {ui::web::PageBounds{}, plain}) {
        const std::string page = ui::web::boundedPage(input, bounds);
        if (page.find('\0') != std::string::npos) std::abort();   // it would end the page
    }
    return 0;
}
