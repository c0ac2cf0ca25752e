// Every image a screen asks for by name is one of the application's drawings, at 1x and 2x.
#include "shell/ImageResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "ui/Context.h"
#include "ui/Image.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

class ImageResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Image::clearResourceFolders();
        addImageResources();
    }
    void TearDown() override { ui::Image::clearResourceFolders(); }

    // The name resolves to a drawing at scale 2 with something drawn in it, and its 1x file
    // beside it is half as big.
    static void expectDrawnAtBothScales(const std::string& name) {
        SCOPED_TRACE(name);
        const ui::ImagePtr doubled = ui::Image::named(name);
        ASSERT_TRUE(doubled) << "no image for this name";
        EXPECT_EQ(doubled->scale(), 2);
        EXPECT_TRUE(hasInk(*doubled)) << "nothing drawn";

        std::string stem = name;
        if (name.ends_with(".png") || name.ends_with(".jpg")) stem.resize(name.size() - 4);
        if (stem.ends_with("@2x")) stem.resize(stem.size() - 3);
        ui::ImagePtr single;
        for (const char* extension : {".png", ".jpg"})
            if (!single) single = ui::Image::fromFile((builtImageFolder() / (stem + extension)).string());
        ASSERT_TRUE(single) << "no 1x file";
        EXPECT_EQ(single->scale(), 1);
        EXPECT_NEAR(single->pixelWidth(), doubled->pixelWidth() / 2.0, 0.5);
        EXPECT_NEAR(single->pixelHeight(), doubled->pixelHeight() / 2.0, 0.5);
    }

    // The literal names in `Image::named("...")` calls of a source text.
    static std::vector<std::string> namesCalledIn(const std::string& text) {
        static const std::string call = "Image::named(";
        std::vector<std::string> names;
        for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            size_t open = text.find_first_not_of(" \n", at + call.size());
            if (open == std::string::npos || text[open] != '"') continue;
            const size_t close = text.find('"', open + 1);
            const size_t paren = text.find_first_not_of(" \n", close + 1);
            if (close == std::string::npos || paren == std::string::npos || text[paren] != ')') continue;
            names.push_back(text.substr(open + 1, close - open - 1));
        }
        return names;
    }

    static bool hasInk(const ui::Image& image) {
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (image.rgbaAt(x, y).a > 0) return true;
        return false;
    }
};

// The names as the screens, widgets and the alert use them, made up front so that no screen
// ever draws a missing image; names built at run time are listed whole.
TEST_F(ImageResourcesTest, EveryNamedImageOfTheScreensIsDrawn) {
    const char* names[] = {
        // headers and the failure alert
        "后退_图标", "搜索_图标", "设置_图标", "目录_图标", "点赞_图标", "已赞_图标", "评论_图标",
        "three_dimensional_date_select_icon", "alert标题背景", "alert背景",
        // lists, filters, the tree menu, list cells
        "筛选图标", "筛选_选中", "筛选_未选", "筛选_选中.png", "筛选_未选.png", "滑动_箭头", "展开箭头", "收缩箭头",
        "相关资源01", "相关资源02", "相关资源03", "相关资源04", "相关资源05", "相关资源01.png", "Vemla人物库_图标",
        "赞_图标",
        // refresh arrow and calendar star
        "BlueArrow", "star_icon.png",
        // comment panel
        "内容_背景", "标题背景", "关闭_选中背景", "关闭_图标", "内容输入框_03新闻评论", "1发表按钮", "1发表按钮_选中",
        // reader and video tool bar
        "pre", "preFocus", "next", "nextFocus", "mp_toolbar_background", "mp_pause", "mp_pause_highlight", "mp_play",
        "mp_play_highlight", "mp_zoomout", "mp_zoomout_highlight", "mp_zoomin", "mp_zoomin_highlight",
        "mp_progress_knob", "mp_progress_downloaded", "mp_progress_playing",
        // account forms
        "输入框", "注册_正常", "注册_选中", "取消_正常", "取消_选中", "取消_正常.png", "意见_输入框", "联系_输入框",
        "提交_正常", "提交_选中", "提交_正常.png", "登录按钮", "登录按钮_选中", "注册按钮", "注册按钮_选中", "显示密码",
        // knowledge map and footprint map
        "add.jpg", "dec.jpg", "弹出背景.png", "菜单栏选中@2x.png",
    };
    for (const char* name : names) expectDrawnAtBothScales(name);
}

TEST_F(ImageResourcesTest, FoldControlKeepsTheSizeTheMindMapLayoutCountsOn) {
    const ui::ImagePtr add = ui::Image::named("add.jpg");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->size(), (ui::Size{20, 22}));
    EXPECT_EQ(ui::Image::named("dec.jpg")->size(), add->size());
}

// The comment editor's send and close buttons are glyphs of the icon font: the close mark is a
// cross, solid where its bars meet and clear between their ends (a missing glyph would be a box).
TEST_F(ImageResourcesTest, IconFontDrawsTheCloseCross) {
    const ui::ImagePtr cross = ui::Image::render({40, 40}, 1, false, [](ui::Context& c) {
        c.drawText("\uE607", {0, 0, 40, 40}, ui::Font::named("icomoon", 40), ui::Color::blackColor());
    });
    ASSERT_TRUE(cross);
    int left = 40, right = -1;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            if (cross->rgbaAt(x, y).a > 128) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right) << "nothing drawn";
    const int middle = (left + right) / 2;
    int top = 40, bottom = -1;
    for (int y = 0; y < 40; ++y)
        if (cross->rgbaAt(middle, y).a > 128) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_LE(top, bottom);
    // Down the middle column the cross is ink only around its centre; a box has ink at its edges.
    const int centre = (top + bottom) / 2;
    EXPECT_GT(cross->rgbaAt(middle, centre).a, 128);
    EXPECT_LT(bottom - top, (right - left) / 2) << "the middle column is inked from edge to edge";
}

// Reads every source file of the app modules for literal names passed to ui::Image::named().
TEST_F(ImageResourcesTest, EveryImageNameInTheCodeIsFound) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(MIRAVEL_APP_SOURCE_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        if (entry.path().filename() == "ImageResourcesTest.cpp") continue;   // this file's own examples
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& name : namesCalledIn(text)) names.insert(name);
    }
    EXPECT_TRUE(names.contains("alert标题背景")) << "the scan found none of the names the base screen uses";
    for (const std::string& name : names) expectDrawnAtBothScales(name);
}

}  // namespace
}  // namespace shell
