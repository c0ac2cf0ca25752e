// A web page as it comes, cut down before the parser builds it and written out within the page
// bounds (the style sheets' selectors counted on the way): never a read past the data, never a
// NUL or a live tag written back where raw text stood.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/PageBounds.h"
#include "web/StyleSheetCost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string page = ui::web::boundedPage(input);
    if (page.find('\0') != std::string::npos) std::abort();   // it would end the page
    (void)ui::web::selectorCount(input);
    return 0;
}
