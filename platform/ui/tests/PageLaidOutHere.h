// A page laid out in the test's own process, as the layout process lays it out, and made ready to
// be drawn: for tests of the drawing, without a web view or its process.
#pragma once

#include <memory>
#include <string>

#include "WebTestSupport.h"
#include "web/PageDrawing.h"
#include "web/layout/PageLayout.h"

namespace ui::testing {

struct LaidOut {
    std::shared_ptr<const web::PageDrawing> drawing;
    int height;
};

// `html` laid out at 320 points; it shows those of its pictures among `pictures`.
inline LaidOut layOut(const std::string& html, std::shared_ptr<const web::DecodedPictures> pictures = nullptr) {
    web::PageLayout layout;
    web::LayoutRequest request;
    request.page = 1;
    request.html = std::make_shared<const std::string>(html);
    request.base = kBook + "p.xhtml";
    request.width = request.screenWidth = 320;
    request.height = request.screenHeight = 568;
    web::LaidOutPage page = layout.layOut(request);
    return {std::make_shared<const web::PageDrawing>(std::make_shared<const web::PagePicture>(std::move(page.picture)),
                                                     std::move(pictures)),
            page.height};
}

}  // namespace ui::testing
