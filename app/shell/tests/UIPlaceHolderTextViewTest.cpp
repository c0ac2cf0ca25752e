// The grey hint of an empty text view: made at the first drawing, hidden by
// text however it arrives, wrapped inside the view.
#include "shell/widgets/UIPlaceHolderTextView.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "ui/Compositor.h"
#include "ui/Driver.h"

namespace shell {
namespace {

class UIPlaceHolderTextViewTest : public testsupport::ShellTest {
protected:
    // The box is added but not drawn, so it has no hint label until a drawing pass.
    std::shared_ptr<UIPlaceHolderTextView> addBox(const std::string& hint) {
        auto box = std::make_shared<UIPlaceHolderTextView>(ui::Rect{10, 80, 300, 150}, hint);
        box->setBackgroundColor(ui::Color::whiteColor());
        window_->addSubview(box);
        return box;
    }
    // Snapshotting at scale 1 forces a drawing pass, and the picture is thrown away; the drawing
    // is what creates the hint label.
    void draw(ui::View& view) { (void)ui::snapshotView(view, 1); }
    // Reads the label through its tag, so it needs a drawing to have happened first.
    double hintAlpha(const UIPlaceHolderTextView& box) { return box.viewWithTag(UIPlaceHolderTextView::kHintTag)->alpha(); }
};

TEST_F(UIPlaceHolderTextViewTest, HintShowsWhileEmptyWhetherTextIsSetOrTyped) {
    makeWindow();
    auto box = addBox("请在此输入您的宝贵意见");
    EXPECT_EQ(box->placeHolderLabel(), nullptr);  // made at the first drawing
    // The driver's snapshot is this box's first drawing.
    ui::Driver driver(*window_, &clock_);
    ASSERT_TRUE(driver.snapshot(testsupport::snapshotPath("feedback-hint.png")));
    ASSERT_NE(box->placeHolderLabel(), nullptr);
    EXPECT_EQ(box->placeHolderLabel()->text(), "请在此输入您的宝贵意见");
    EXPECT_EQ(hintAlpha(*box), 1);
    EXPECT_EQ(box->placeHolderLabel()->textColor(), ui::Color::withRGB255(135, 135, 135));
    EXPECT_EQ(box->subviews().front(), box->placeHolderLabel());  // behind everything else

    box->setText("很好用");
    EXPECT_EQ(hintAlpha(*box), 0);  // at once, before any drawing
    box->setText("");
    EXPECT_EQ(hintAlpha(*box), 1);

    // Tapping and typing go through the driver's text input rather than setText, so the hint must
    // also follow edits made by typing.
    ASSERT_TRUE(driver.tap(*box));
    ASSERT_TRUE(driver.type("建"));
    EXPECT_EQ(hintAlpha(*box), 0);
    ASSERT_TRUE(driver.deleteBackward());
    EXPECT_EQ(hintAlpha(*box), 1);
}

TEST_F(UIPlaceHolderTextViewTest, AnEmptyHintNeverMakesALabel) {
    makeWindow();
    auto box = addBox("");
    // The box is drawn both before and after text comes and goes, and still no label or tagged
    // view appears.
    draw(*box);
    box->setText("x");
    box->setText("");
    draw(*box);
    EXPECT_EQ(box->placeHolderLabel(), nullptr);
    EXPECT_EQ(box->viewWithTag(UIPlaceHolderTextView::kHintTag), nullptr);
}

TEST_F(UIPlaceHolderTextViewTest, ALongHintWrapsInsideTheWidthLessSixteen) {
    makeWindow();
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());  // 12-point glyphs, 14.4-point lines
    auto box = addBox("评论限一百字符以内评论限一百字符以内评论限一百字符以内评论限一百字符以内");  // 36 glyphs
    draw(*box);
    const ui::Rect hint = box->placeHolderLabel()->frame();
    // The hint sits 8 points in and 7 points down from the box's corner.
    EXPECT_EQ(hint.x, 8);
    EXPECT_EQ(hint.y, 7);
    EXPECT_LE(hint.width, 300 - 16);
    EXPECT_NEAR(hint.height, 2 * 14.4, 1e-9);  // 23 glyphs fit in 284 points: two lines

    // Setting the hint text changes only the label: placeHolder keeps the first string, and the
    // frame is not refitted to the shorter text.
    box->setPlaceHolderText("短");
    EXPECT_EQ(box->placeHolderLabel()->text(), "短");
    EXPECT_EQ(box->placeHolder(), "评论限一百字符以内评论限一百字符以内评论限一百字符以内评论限一百字符以内");
    EXPECT_EQ(box->placeHolderLabel()->frame(), hint);
}

TEST_F(UIPlaceHolderTextViewTest, AnotherViewsChangeLeavesTheHintToThisViewsOwnText) {
    makeWindow();
    auto first = addBox("一");
    auto second = addBox("二");
    draw(*first);
    draw(*second);
    second->setText("有字");
    // The notification names the second box, and the first box's hint stays at 1 because its own
    // text is still empty.
    foundation::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification, second.get());
    EXPECT_EQ(hintAlpha(*first), 1);
    EXPECT_EQ(hintAlpha(*second), 0);
}

TEST_F(UIPlaceHolderTextViewTest, MadeAsFromAnInterfaceFileItHintsAtTheCommentLimit) {
    makeWindow();
    // Made with a frame alone, the box takes its default hint text and a light gray hint color.
    UIPlaceHolderTextView box({0, 0, 200, 80});
    EXPECT_EQ(box.placeHolder(), "评论限100字符以内");
    EXPECT_EQ(box.placeHolderColor(), ui::Color::lightGrayColor());
}

}  // namespace
}  // namespace shell
