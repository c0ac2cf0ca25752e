// A page's drawings share its decoded pictures, none copied for a drawing: each draws them as they
// stood when it was made, whatever the page decodes again or gives back after, and a picture's
// pixels go once no drawing that saw them is left (a page gives pictures back to hold no more
// than its share, so one a drawing long gone saw must not stay).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "PageLaidOutHere.h"
#include "WebTestSupport.h"
#include "ui/Context.h"
#include "web/DecodedPictures.h"
#include "web/PageDrawing.h"

namespace ui {
namespace {

const std::string kShownPicture = testing::kBook + "shown.png";

// A page of the one picture, 100 points square at the top left of its body.
std::shared_ptr<const web::PageDrawing> drawingOfThePicture(std::shared_ptr<const web::DecodedPictures> pictures) {
    return testing::layOut(testing::page("<img src=\"shown.png\" width=\"100\" height=\"100\" style=\"display:block\"/>"),
                           std::move(pictures))
        .drawing;
}

// The colour the drawing shows in the middle of the picture's box.
Image::Rgba colourInThePicturesBox(const web::PageDrawing& drawing) {
    const Rect area{0, 0, 320, 200};
    const ImagePtr shown = Image::render(area.size(), 1, false, [&](Context& c) { drawing.draw(c.cairo(), area); });
    return shown->rgbaAt(8 + 50, 8 + 50);
}

ImagePtr squareOf(const Color& color) { return Image::withColor(color, {4, 4}); }

TEST(DecodedPictures, EachDrawingShowsThePicturesAsTheyStoodWhenItWasMade) {
    auto pictures = std::make_shared<web::DecodedPictures>();
    const auto beforeItCame = drawingOfThePicture(pictures);
    pictures->set(kShownPicture, squareOf(Color::redColor()));
    const auto afterItCame = drawingOfThePicture(pictures);
    pictures->set(kShownPicture, squareOf(Color::blueColor()));   // decoded again
    const auto afterItWasDecodedAgain = drawingOfThePicture(pictures);
    pictures->set(kShownPicture, nullptr);   // given back
    const auto afterItWasGivenBack = drawingOfThePicture(pictures);

    struct Case {
        const char* drawing;
        const web::PageDrawing& made;
        std::optional<Image::Rgba> shows;   // none: no picture
    };
    const Case cases[] = {
        {"made before it came", *beforeItCame, std::nullopt},
        {"made once it came", *afterItCame, Image::Rgba{255, 0, 0, 255}},
        {"made once it was decoded again", *afterItWasDecodedAgain, Image::Rgba{0, 0, 255, 255}},
        {"made once it was given back", *afterItWasGivenBack, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        const Image::Rgba shown = colourInThePicturesBox(c.made);
        if (!c.shows) {
            EXPECT_EQ(shown.a, 0);
            continue;
        }
        EXPECT_EQ(shown.r, c.shows->r);
        EXPECT_EQ(shown.g, c.shows->g);
        EXPECT_EQ(shown.b, c.shows->b);
        EXPECT_EQ(shown.a, c.shows->a);
    }
}

// Whichever drawing goes first: the worker lets go of a drawing it drew while the page holds a
// later one, and a view keeps the one it lays until the next is drawn.
TEST(DecodedPictures, APicturesPixelsGoOnceNoDrawingThatSawThemIsLeft) {
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first drawing goes first" : "the second drawing goes first");
        auto pictures = std::make_shared<web::DecodedPictures>();
        std::weak_ptr<const Image> first, second, neverSeen;
        {
            const ImagePtr red = squareOf(Color::redColor());
            first = red;
            pictures->set(kShownPicture, red);
        }
        auto sawTheFirst = drawingOfThePicture(pictures);
        {
            const ImagePtr blue = squareOf(Color::blueColor());   // decoded again
            second = blue;
            pictures->set(kShownPicture, blue);
        }
        auto sawTheSecond = drawingOfThePicture(pictures);
        pictures->set(kShownPicture, nullptr);   // given back
        {
            // Another picture, come and given back while no drawing was made.
            const ImagePtr green = squareOf(Color::greenColor());
            neverSeen = green;
            pictures->set(testing::kBook + "other.png", green);
            pictures->set(testing::kBook + "other.png", nullptr);
        }
        EXPECT_TRUE(neverSeen.expired());
        EXPECT_FALSE(first.expired());
        EXPECT_FALSE(second.expired());

        (firstGoesFirst ? sawTheFirst : sawTheSecond).reset();
        EXPECT_EQ(first.expired(), firstGoesFirst);
        EXPECT_EQ(second.expired(), !firstGoesFirst);
        sawTheFirst.reset();
        sawTheSecond.reset();
        EXPECT_TRUE(first.expired());
        EXPECT_TRUE(second.expired());
    }
}

}  // namespace
}  // namespace ui
