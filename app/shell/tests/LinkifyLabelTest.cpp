// The linkifying label: entity decoding, the word walk that places and colours
// mentions, hashtags and links, its height measurement, and taps on what it drew.
#include "shell/widgets/LinkifyLabel.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "ui/Compositor.h"
#include "ui/TextMeasurer.h"

namespace shell {
namespace {

TEST(LinkifyLabel, HtmlToTextDecodesItsTableInOrder) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"a&amp;b", "a&b"},
        {"&lt;p&gt;", "<p>"},
        {"x&quot;y", "xy"},               // a quote entity between two letters joins them
        {"it&#039;s", "it's"},
        {"一\n二", "一>newLine二"},
        {"I <3 u", "I ♥ u"},
        {"&lt;3", "♥"},                   // decoded first, then the heart
        {"&amp;lt;", "<"},                // each step works on the last one's result
        {"&amp;quot;", ""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkifyLabel::htmlToText(c.in), c.out) << c.in;
}

class Taps : public LinkifyLabelDelegate {
public:
    void twitterAccountClicked(const std::string& w) override { calls.push_back("account " + w); }
    void twitterHashtagClicked(const std::string& w) override { calls.push_back("hashtag " + w); }
    void websiteClicked(const std::string& w) override { calls.push_back("website " + w); }
    std::vector<std::string> calls;
};

class LinkifyLabelTest : public testsupport::ShellTest {
protected:
    // Fixed metrics: at 10 points an ASCII character is 5 wide, a CJK one 10, a line 12 high.
    ui::ScopedTextMeasurer metrics{ui::TextMeasurer::fixed()};
    std::shared_ptr<LinkifyLabel> label = std::make_shared<LinkifyLabel>(ui::Rect{0, 100, 200, 60});
    std::shared_ptr<Taps> taps = std::make_shared<Taps>();

    void drawLabel(const std::string& text) {
        label->setFont(ui::Font::systemFont(10));
        label->setText(text);
        (void)ui::snapshotView(*label, 1);
    }
};

TEST_F(LinkifyLabelTest, PlacesTheFirstMatchOfEachWordAndRemembersWhereItWent) {
    drawLabel("hi @bob #物理 http://a.cn/x end @张三");
    EXPECT_EQ(label->touchWords(), (std::vector<std::string>{"@bob", "#物理", "http://a.cn/x", "@张三"}));
    const std::vector<ui::Rect> want = {
        {15, 0, 20, 12},    // after "hi" and a 5-point space
        {40, 0, 25, 12},
        {70, 0, 65, 12},
        {160, 0, 25, 12},   // after "end" (140 to 155)
    };
    EXPECT_EQ(label->touchLocations(), want);
    EXPECT_EQ(label->fontLink(), ui::Font::systemFont(10));

    drawLabel("#ab#cd x");  // two hashtags written together: only the first is a match
    EXPECT_EQ(label->touchWords(), std::vector<std::string>{"#ab"});
    drawLabel(std::string(38, 'a') + " @x");  // 190 wide: the mention (10) wraps to the next line
    EXPECT_EQ(label->touchLocations(), (std::vector<ui::Rect>{{0, 12, 10, 12}}));
}

TEST_F(LinkifyLabelTest, TapsReachTheDelegateForWhatWasDrawnThere) {
    makeWindow().addSubview(label);
    label->setDelegate(taps);
    drawLabel("hi @bob #物理 http://a.cn/x");
    tap({20, 105});
    tap({50, 105});
    tap({100, 105});
    tap({5, 105});    // on plain text
    tap({190, 150});  // below everything
    EXPECT_EQ(taps->calls, (std::vector<std::string>{"account @bob", "hashtag #物理", "website http://a.cn/x"}));
}

TEST_F(LinkifyLabelTest, HeightFollowsTheSameWalkPlusThirty) {
    const ui::Font font = ui::Font::systemFont(10);
    struct Case { const char* text; float width; float height; };
    const Case cases[] = {
        {"", 100, 30},
        {"one line", 100, 30},
        {"甲\n乙", 100, 42},                  // the line feed starts a second line
        {"aaaa bbbb cccc", 50, 42},            // 20 + 5 + 20 fits; the third word wraps
        {"aaaa bbbb cccc", 44, 54},            // each word after the first wraps
        {"@an #a\nb", 200, 42},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(LinkifyLabel::height(c.text, c.width, font, ui::LineBreakMode::WordWrap), c.height) << c.text;
}

TEST(LinkifyLabelPicture, ColoursMentionsHashtagsAndLinks) {
    auto label = std::make_shared<LinkifyLabel>(ui::Rect{0, 0, 300, 40});
    label->setFont(ui::Font::boldSystemFont(18));
    label->setText("看 #物理 和 http://a.cn");
    label->setBackgroundColor(ui::Color::blackColor());
    label->setTextColor(ui::Color::whiteColor());
    const ui::ImagePtr shot = ui::snapshotView(*label, 2);
    ASSERT_TRUE(shot->writePng(testsupport::snapshotPath("linkify-label.png")));
    const auto found = [&](const ui::Rect& r, auto isColour) {
        for (int y = int(r.y * 2); y < int(r.maxY() * 2); ++y)
            for (int x = int(r.x * 2); x < int(r.maxX() * 2); ++x)
                if (isColour(shot->rgbaAt(x, y))) return true;
        return false;
    };
    ASSERT_EQ(label->touchLocations().size(), 2u);
    const auto hashtagGrey = [](ui::Image::Rgba p) { return p.r > 160 && p.r < 180 && p.r == p.g && p.g == p.b; };
    const auto linkBlue = [](ui::Image::Rgba p) { return std::abs(p.r - 129) < 4 && std::abs(p.b - 193) < 4; };
    EXPECT_TRUE(found(label->touchLocations()[0], hashtagGrey));
    EXPECT_TRUE(found(label->touchLocations()[1], linkBlue));
    EXPECT_FALSE(found(label->touchLocations()[0], linkBlue));
}

}  // namespace
}  // namespace shell
