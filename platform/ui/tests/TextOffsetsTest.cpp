// The text entries' count of UTF-16 places in UTF-8 bytes, kept as the text is edited: it agrees
// with counting the text from its start, ill-formed bytes and characters beyond U+FFFF included, and
// a key finds its places without copying the text before them.
#include <gtest/gtest.h>

#include <formats/PeakMemory.h>
#include <foundation/Utf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "controls/TextOffsets.h"
#include "ui/Driver.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Every place a character begins, with the UTF-16 units before it, counted from the start.
struct Place {
    size_t byte;
    size_t units;
};
std::vector<Place> placesCounted(const std::string& text) {
    std::vector<Place> places{{0, 0}};
    for (size_t at = 1; at <= text.size(); ++at) {
        if (!beginsCharacter(text, at)) continue;
        const Place& last = places.back();
        places.push_back({at, last.units + foundation::utf::utf16Length(std::string_view(text).substr(last.byte, at - last.byte))});
    }
    return places;
}

// Chinese, Latin, an emoji of two units, and ill-formed bytes: a stray trail byte, a sequence cut
// short, a byte never in UTF-8.
std::string mixedText(size_t bytes) {
    const std::string piece = std::string("学而时习之 Learning 😀 ") + "\x80" + "x" + "\xE4\xB8" + "y" + "\xFF" + "，";
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

TEST(TextOffsets, PlacesAgreeWithCountingFromTheStartAsTheTextIsEdited) {
    std::string text = mixedText(3000);
    TextOffsets offsets;
    offsets.reset(text);
    // Bytes [start, end) of the text replaced, both where characters begin.
    const auto replace = [&](size_t start, size_t end, const std::string& with) {
        start = characterStartAtOrBefore(text, start);
        end = characterStartAtOrAfter(text, std::max(start, end));
        offsets.replace(text, start, end, with);
    };
    struct Edit {
        const char* what;
        std::function<void()> make;
    };
    const Edit edits[] = {
        {"as set", [] {}},
        {"a character typed in the middle", [&] { replace(1500, 1500, "字"); }},
        {"many typed at one place", [&] { for (int i = 0; i < 600; ++i) replace(900, 900, i % 2 ? "a" : "😀"); }},
        {"a long text pasted", [&] { replace(2000, 2000, mixedText(6000)); }},
        {"a stretch across many places deleted", [&] { replace(700, 5200, ""); }},
        {"replaced at the start and at the end", [&] {
             replace(0, 10, "开");
             replace(text.size() - 5, text.size(), "\xF0\x9F");   // ends cut short
         }},
        {"all deleted", [&] { replace(0, text.size(), ""); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.make();
        const std::vector<Place> places = placesCounted(text);
        EXPECT_EQ(offsets.length(), places.back().units);
        for (size_t i = 0; i < places.size(); ++i) {
            const Place& place = places[i];
            ASSERT_EQ(offsets.locationOf(text, place.byte), place.units) << "byte " << place.byte;
            ASSERT_EQ(offsets.byteOf(text, place.units), place.byte);
            if (i + 1 == places.size()) continue;
            // Units after the first before the next place: the second of a pair finds where the
            // pair begins, one of an ill-formed run a byte of it.
            const Place& next = places[i + 1];
            const bool pair = next.byte - place.byte == 4 && next.units - place.units == 2;
            for (size_t unit = place.units + 1; unit < next.units; ++unit) {
                const size_t byte = offsets.byteOf(text, unit);
                ASSERT_TRUE(pair ? byte == place.byte : byte > place.byte && byte < next.byte) << "unit " << unit;
            }
        }
    }
}

// Each key in a field and in a text view of 100,000 characters (a line; paragraphs of a few dozen
// characters in the view, as a long comment has) holds about as much memory at its peak as in
// 1,000: the places of the caret and the selection are found from the marks about them, none by
// copying the text before them.
TEST(TextOffsets, AKeyCopiesNoneOfTheTextBeforeTheCaret) {
    struct Key {
        const char* what;
        std::function<void(Driver&)> press;
    };
    const Key keys[] = {
        {"a character typed", [](Driver& d) { d.type("字"); }},
        {"Backspace", [](Driver& d) { d.deleteBackward(); }},
        {"the caret a character back", [](Driver& d) { d.moveCaret(CaretMove::Left); }},
        {"the caret a character on", [](Driver& d) { d.moveCaret(CaretMove::Right); }},
        {"a character selected", [](Driver& d) { d.moveCaret(CaretMove::Right, true); }},
    };
    const std::string piece = "学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来。";
    for (const bool inField : {true, false}) {
        SCOPED_TRACE(inField ? "a field" : "a text view");
        std::vector<size_t> held[2];
        for (const size_t characters : {1000, 100000}) {
            SCOPED_TRACE(characters);
            testing::VirtualTime time;
            auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
            window->makeKeyAndVisible();
            Driver driver(*window, &time.clock());
            std::string text;
            while (foundation::utf::utf16Length(text) < characters) text += inField ? piece : piece + "\n";
            std::shared_ptr<View> entry;
            if (inField) {
                auto field = std::make_shared<TextField>(Rect{10, 40, 300, 30});
                field->setText(text);
                entry = field;
            } else {
                auto view = std::make_shared<TextView>(Rect{0, 80, 320, 200});
                view->setText(text);
                entry = view;
            }
            window->addSubview(entry);
            ASSERT_TRUE(entry->becomeFirstResponder());
            dynamic_cast<TextEntry&>(*entry).setCaretLocation(characters / 2);
            // Once first: the text's storage grows as the first character goes in.
            driver.type("字");
            driver.deleteBackward();
            driver.snapshot();
            // The key alone: the frame that shows it holds its picture, far more than the copy.
            for (const Key& key : keys) {
                const auto peak = formats::testing::peakBytesDuring([&] { key.press(driver); });
                if (!peak) GTEST_SKIP() << "memory is counted under a sanitizer only";
                held[characters > 1000].push_back(*peak);
                driver.snapshot();
            }
        }
        for (size_t i = 0; i < std::size(keys); ++i) {
            SCOPED_TRACE(keys[i].what);
            EXPECT_LT(held[1][i], 2 * held[0][i] + 16384) << held[0][i];
        }
    }
}

}  // namespace ui
