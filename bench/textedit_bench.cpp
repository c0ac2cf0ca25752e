// A key in the text entries holding 1,000, 100,000 and 1,000,000 characters (a paste makes any of
// them), beside Pango laying out the same text once at the same width and font: what every key
// cost while the entries laid out their whole text (several times a key).
//
// The text view: a character typed, or Return pressed, then taken again with Backspace (the
// paragraph parted and joined again), each key followed by the frame that shows it drawn at
// scale 2. Two texts: paragraphs of a few hundred characters, as a long comment or feedback has,
// and the same characters as one paragraph, of which the view lays out again only the lines
// about the edit and draws only those in sight (see TextView.h).
//
// The one-line field (the search field): a character typed and taken again, each with its frame,
// beside Pango laying out the whole line once. The same in a secret (a password field), beside
// Pango laying out its whole line of dots once.
//
// Each text also mixed with right-to-left text, as a text pasted from a conversation is: it begins
// with a Hebrew word (its paragraphs, and the field's line, are set right to left) and an Arabic
// name with a year stands among the Chinese and Latin every hundred characters or so. And three
// texts whose directions are read from far away, as right-to-left text with figures is: a Hebrew
// word then amounts ("12,345.67 ", digits read together with their separators); the same after
// "Re: " (a reply's subject: the line is set left to right, the rest is one run set the other way);
// a Hebrew word then one run of digits (a long number read as one). In those the key is a digit,
// as an amount is edited; and once a Chinese character, which sets the figures after it left to
// right up to the line's end (a run set the other way from the key to the end of the text).
//
// Last, a reply's subject pasted whole: "Re: " and then sentences in Hebrew and Arabic (the line is
// set left to right, the sentences are one run set the other way, whose end shows beside "Re: "),
// beside the same key in Latin sentences of the same length, with the caret mid-text and at the
// end (where a paste leaves it).
//
// The goal is a key under 16 ms at any length, and in a mixed text within three times the key in
// 1,000 characters of it. A key in the reply's subject of 100,000 characters past three times the
// key in the Latin text (by CPU time) is a finding: the program then exits with 1.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <foundation/MainLoop.h>
#include <foundation/Utf.h>

#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace {

const ui::Font kViewFont = ui::Font::systemFont(12);
const ui::Font kFieldFont = ui::Font::systemFont(14);
constexpr double kViewTextWidth = 310;   // the view's text width (320 less the insets)
const std::vector<int> kLengths = {1000, 100000, 1000000};

enum class Key { Character, Return };
enum class Script { Plain, Mixed, Amounts, Reply, Digits, Latin, ReplySentences };
enum class Caret { Middle, End };

struct ScriptText {
    Script script;
    const char* name;         // in the benchmarks' names, "" for the plain text
    const char* label;        // in the ratio lines
    std::u32string opening;   // each paragraph's
    std::u32string pattern;   // repeated after it
    const char* typed;        // the character a key types
};

const ScriptText kScripts[] = {
    {Script::Plain, "", "", U"",
     U"学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来，不亦乐乎。", "字"},
    {Script::Mixed, "mixed/", ", mixed", U"שלום ",
     U"学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来，محمد علي 2024 不亦乐乎。", "字"},
    {Script::Amounts, "amounts/", ", Hebrew and amounts", U"שלום ", U"12,345.67 ", "5"},
    {Script::Reply, "reply/", ", Re: Hebrew and amounts", U"Re: שלום ", U"12,345.67 ", "5"},
    {Script::Digits, "digits/", ", Hebrew and one number", U"שלום ", U"0123456789", "5"},
    {Script::Latin, "latin/", ", Latin", U"", U"Learning with practice, is it not a pleasure? Friends come from afar. ", "e"},
    {Script::ReplySentences, "replySentences/", ", Re: Hebrew and Arabic sentences", U"Re: ",
     U"שלום לכולם, מה שלומכם היום? אני כותב לכם מהבית. مرحبا بكم في بيتنا، كيف حالكم اليوم؟ ", "ש"},
};

const ScriptText& scriptText(Script script) { return kScripts[int(script)]; }

// `characters` long, a line break every `paragraph` characters (0: none), each paragraph the
// script's opening and then its pattern: Chinese with Latin words and punctuation; mixed, a
// Hebrew word first and an Arabic name in the pattern; or the texts of figures.
std::string text(int characters, int paragraph, Script script = Script::Plain) {
    const std::u32string& pattern = scriptText(script).pattern;
    const std::u32string& opening = scriptText(script).opening;
    std::u32string chars = opening;
    for (int i = 0; chars.size() < size_t(characters); ++i) {
        chars += pattern[size_t(i) % pattern.size()];
        if (paragraph > 0 && chars.size() % size_t(paragraph) == 0) chars += U'\n' + opening;
    }
    std::string utf8;
    for (char32_t c : chars) {
        if (c < 0x80) utf8 += char(c);
        else if (c < 0x800) utf8 += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        else utf8 += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return utf8;
}

// Fewer rounds for the longer texts: setting the text up lays it all out once.
int rounds(int characters) { return characters >= 1000000 ? 20 : characters >= 100000 ? 60 : 300; }

// Keys into an entry holding `text` on a window, the caret mid-text (mid-paragraph) or at its end,
// each followed by the frame that shows it: the key, then Backspace taking it again, in turns.
template <class Entry>
void typeInto(benchmark::State& state, std::shared_ptr<Entry> entry, const ui::Font& font, const std::string& text,
              Key key = Key::Character, const char* character = "字", Caret caret = Caret::Middle) {
    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    entry->setFont(font);
    window->addSubview(entry);
    entry->setText(text);
    entry->becomeFirstResponder();
    const size_t length = foundation::utf::utf16Length(text);
    entry->setCaretLocation(caret == Caret::End ? length : length / 2);
    bool typed = false;
    for (auto _ : state) {
        if (typed) ui::Keyboard::deleteBackward();
        else if (key == Key::Return) ui::Keyboard::pressReturn();
        else ui::Keyboard::type(character);
        typed = !typed;
        benchmark::DoNotOptimize(ui::snapshotView(*entry, 2));
    }
    entry->resignFirstResponder();
    loop.loop().runUntilIdle();
}

// The text laid out once by Pango, wrapped at `width` (0: one line).
void layoutPeer(benchmark::State& state, const std::string& shown, const ui::Font& font, double width) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* description = pango_font_description_from_string(font.drawingFamilies().c_str());
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    for (auto _ : state) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, description);
        if (width > 0) {
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_text(layout, shown.data(), int(shown.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical);
        g_object_unref(layout);
    }
    pango_font_description_free(description);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Registers a benchmark run a fixed number of times; returns its name as reported.
std::string add(const std::string& name, int iterations, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    return name + "/iterations:" + std::to_string(iterations);
}

// The reply's subject beside the Latin text: a key in each entry, mid-text and at the end.
struct ReplyRows {
    std::string field[2][2], view[2][2];   // [Latin, reply][mid-text, at the end]
};

// Registers the keys at the end of the Latin text or the reply's subject (`written`); those
// mid-text are registered with the other texts.
void addKeysAtEnd(const ScriptText& written, int characters, ReplyRows& rows) {
    const std::string n = std::to_string(characters);
    const bool reply = written.script == Script::ReplySentences;
    const std::string shown = text(characters, 0, written.script);
    rows.field[reply][1] = add("fieldKeyAtEnd/" + std::string(written.name) + n, rounds(characters),
                               [=](benchmark::State& state) {
                                   typeInto(state, std::make_shared<ui::TextField>(ui::Rect{10, 20, 300, 30}),
                                            kFieldFont, shown, Key::Character, written.typed, Caret::End);
                               });
    rows.view[reply][1] = add("viewKeyAtEnd/" + std::string(written.name) + n + "/0", rounds(characters),
                              [=](benchmark::State& state) {
                                  typeInto(state, std::make_shared<ui::TextView>(ui::Rect{0, 20, 320, 300}), kViewFont,
                                           shown, Key::Character, written.typed, Caret::End);
                              });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    constexpr int kReplyLength = 100000;
    ReplyRows replyRows;
    for (const int characters : kLengths) {
        const std::string n = std::to_string(characters);
        const int peerRounds = characters >= 1000000 ? 3 : 10;
        for (const ScriptText& written : kScripts) {
            const Script script = written.script;
            const std::string mixed = written.name;
            const std::string kind = written.label;
            for (const int paragraph : {300, 0}) {
                const std::string shape = paragraph > 0 ? "paragraphs of 300" : "one paragraph";
                const std::string peer =
                    add("viewLayoutPeer/" + mixed + n + "/" + std::to_string(paragraph), peerRounds,
                        [shown = text(characters, paragraph, script)](benchmark::State& state) {
                            layoutPeer(state, shown, kViewFont, kViewTextWidth);
                        });
                for (const Key key : {Key::Character, Key::Return}) {
                    const std::string what = key == Key::Return ? "Return" : "character";
                    const std::string ours =
                        add("viewKey/" + mixed + n + "/" + std::to_string(paragraph) + "/" + what, rounds(characters),
                            [=](benchmark::State& state) {
                                typeInto(state, std::make_shared<ui::TextView>(ui::Rect{0, 20, 320, 300}), kViewFont,
                                         text(characters, paragraph, script), key, written.typed);
                            });
                    pairs.push_back({"view, " + n + " chars" + kind + ", " + shape + ", " + what, ours, peer});
                    const bool replyOrLatin = script == Script::Latin || script == Script::ReplySentences;
                    if (replyOrLatin && characters == kReplyLength && paragraph == 0 && key == Key::Character)
                        replyRows.view[script == Script::ReplySentences][0] = ours;
                }
            }
            const std::string peer = add("fieldLayoutPeer/" + mixed + n, peerRounds,
                                         [shown = text(characters, 0, script)](benchmark::State& state) {
                                             layoutPeer(state, shown, kFieldFont, 0);
                                         });
            const std::string ours = add("fieldKey/" + mixed + n, rounds(characters), [=](benchmark::State& state) {
                typeInto(state, std::make_shared<ui::TextField>(ui::Rect{10, 20, 300, 30}), kFieldFont,
                         text(characters, 0, script), Key::Character, written.typed);
            });
            pairs.push_back({"field, " + n + " chars" + kind + ", character", ours, peer});
            if ((script == Script::Latin || script == Script::ReplySentences) && characters == kReplyLength) {
                replyRows.field[script == Script::ReplySentences][0] = ours;
                addKeysAtEnd(written, characters, replyRows);
            }
            if (script != Script::Amounts) continue;
            const std::string chinese =
                add("fieldKeyChinese/" + mixed + n, rounds(characters), [=](benchmark::State& state) {
                    typeInto(state, std::make_shared<ui::TextField>(ui::Rect{10, 20, 300, 30}), kFieldFont,
                             text(characters, 0, script));
                });
            pairs.push_back({"field, " + n + " chars" + kind + ", Chinese character", chinese, peer});
        }
        std::string dots;
        for (int i = 0; i < characters; ++i) dots += ui::TextEntry::kSecretDot;
        const std::string secretPeer = add("secretLayoutPeer/" + n, peerRounds, [dots](benchmark::State& state) {
            layoutPeer(state, dots, kFieldFont, 0);
        });
        const std::string secret = add("secretKey/" + n, rounds(characters), [=](benchmark::State& state) {
            auto field = std::make_shared<ui::TextField>(ui::Rect{10, 20, 300, 30});
            field->setSecureTextEntry(true);
            typeInto(state, field, kFieldFont, text(characters, 0));
        });
        pairs.push_back({"secret, " + n + " chars, character", secret, secretPeer});
    }
    const std::string n = std::to_string(kReplyLength);
    for (const int atEnd : {0, 1}) {
        const std::string where = atEnd ? ", at the end" : ", mid-text";
        pairs.push_back({"field, " + n + " chars, Re: Hebrew and Arabic vs Latin" + where, replyRows.field[1][atEnd],
                         replyRows.field[0][atEnd], RatioReporter::Kind::Ratio, 3});
        pairs.push_back({"view, " + n + " chars, Re: Hebrew and Arabic vs Latin, one paragraph" + where,
                         replyRows.view[1][atEnd], replyRows.view[0][atEnd], RatioReporter::Kind::Ratio, 3});
    }
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.findings().empty()) return 0;
    std::printf("\nfindings: %zu key%s past three times the key in Latin text\n", reporter.findings().size(),
                reporter.findings().size() == 1 ? "" : "s");
    return 1;
}
