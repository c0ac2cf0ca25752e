// A web view whose pages load pictures from a table, shown once every picture came and was
// decoded (large ones on a worker thread).
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/WebView.h"

namespace ui::testing {

struct PicturePage {
    VirtualTime time;
    std::shared_ptr<TableLoader> loader = std::make_shared<TableLoader>();
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect{0, 0, 320, 568});

    PicturePage() { web->setLoader(loader); }

    void show(const std::string& html) {
        web->loadHTMLString(html, foundation::Url::parse(kBook + "p.xhtml"));
        EXPECT_TRUE(settle(*web, time.loop()));
    }
};

}  // namespace ui::testing
