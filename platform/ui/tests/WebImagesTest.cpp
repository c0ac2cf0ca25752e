// Large pictures on a page: decoded on a worker thread within the page's bound of decoded pixels,
// smaller when one is too large, left out (showing its alt text) once the page holds its most.
#include <gtest/gtest.h>

#include <foundation/testsupport/RealTimeWait.h>

#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"
#include "web/WebImages.h"

namespace ui {
namespace {

struct LargePictures {
    testing::VirtualTime time;
    std::shared_ptr<testing::TableLoader> loader = std::make_shared<testing::TableLoader>();
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect{0, 0, 320, 568});

    LargePictures() { web->setLoader(loader); }

    // Shows the page once its images came and were decoded.
    void show(const std::string& html) {
        web->loadHTMLString(html, foundation::Url::parse(testing::kBook + "p.xhtml"));
        EXPECT_TRUE(foundation::testsupport::runInRealTime(time.loop(), [&] { return !web->isLoadingImages(); }, 30));
        web->layoutIfNeeded();
    }
};

TEST(WebImages, LargePicturesKeepTheirSizeWithinThePagesPixels) {
    LargePictures page;
    // 3000x3000 is past what one picture may hold decoded: it comes smaller, at its size.
    page.loader->add(testing::kBook + "large.png", testing::pngOf(Color::redColor(), {3000, 3000}));
    page.show(testing::page("<img style=\"display:block\" src=\"large.png\"/>"));
    EXPECT_NEAR(page.web->contentHeight(), 8 + 3000 + 8, 2);
    const ImagePtr shown = snapshotView(*page.web, 1, true);
    EXPECT_EQ(shown->rgbaAt(160, 300).r, 255);
    EXPECT_EQ(shown->rgbaAt(160, 300).g, 0);

    // Nine of 2048x2048: eight fill what the page may hold, the ninth is left out for its text.
    const std::string square = testing::pngOf(Color::redColor(), {2048, 2048});
    std::string images;
    for (int i = 0; i < 9; ++i) {
        page.loader->add(testing::kBook + std::to_string(i) + ".png", square);
        images += "<img style=\"display:block\" src=\"" + std::to_string(i) + ".png\" alt=\"第" + std::to_string(i) + "张\"/>";
    }
    page.show(testing::page(images));
    const double withoutLast = 8 + 8 * 2048 + 8;
    EXPECT_GT(page.web->contentHeight(), withoutLast + 10);    // the ninth's text
    EXPECT_LT(page.web->contentHeight(), withoutLast + 100);   // and not its picture
}

}  // namespace
}  // namespace ui
