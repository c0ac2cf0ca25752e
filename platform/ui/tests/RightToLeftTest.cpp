// A stretch of a paragraph laid out alone between its marks takes the directions the whole
// paragraph gives its characters, by the rules' own reckoning (FriBidi, which Pango lays out with),
// over paragraphs that mix every kind of character the rules read apart.
#include <gtest/gtest.h>

#include <fribidi.h>
#include <glib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls/LetterBlocks.h"
#include "controls/LineStretch.h"
#include "controls/RightToLeft.h"
#include "controls/TextOffsets.h"

namespace ui {
namespace {

// A paragraph's characters as the rules set them: for each character (its first byte), its level,
// and the order they show in on one line, left to right.
struct Resolved {
    std::vector<size_t> starts;
    std::vector<FriBidiLevel> levels;
    std::vector<size_t> shown;   // indices into starts
};

Resolved resolve(std::string_view text, bool rightToLeft) {
    Resolved r;
    std::vector<FriBidiChar> codes;
    for (size_t at = 0; at < text.size();) {
        const size_t next = characterStartAtOrAfter(text, at + 1);
        r.starts.push_back(at);
        codes.push_back(g_utf8_get_char(text.data() + at));
        at = next;
    }
    const auto n = FriBidiStrIndex(codes.size());
    std::vector<FriBidiCharType> types(codes.size());
    std::vector<FriBidiBracketType> brackets(codes.size());
    r.levels.resize(codes.size());
    fribidi_get_bidi_types(codes.data(), n, types.data());
    fribidi_get_bracket_types(codes.data(), n, types.data(), brackets.data());
    FriBidiParType base = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    EXPECT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, r.levels.data()), 0);
    // Runs at each level and above turned about, from the highest to the lowest odd one.
    for (size_t i = 0; i < codes.size(); ++i) r.shown.push_back(i);
    const FriBidiLevel highest = r.levels.empty() ? 0 : *std::max_element(r.levels.begin(), r.levels.end());
    for (int level = highest; level >= 1; --level) {
        for (size_t i = 0; i < r.shown.size();) {
            if (r.levels[r.shown[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < r.shown.size() && r.levels[r.shown[j]] >= level) ++j;
            std::reverse(r.shown.begin() + std::ptrdiff_t(i), r.shown.begin() + std::ptrdiff_t(j));
            i = j;
        }
    }
    return r;
}

// Pieces of every kind: letters of both directions and Arabic ones, digits of both kinds and the
// signs read with them, spaces, brackets, a tab, marks on letters, and the direction marks.
const std::vector<std::string> kPieces = {
    "abc", "学而", "שלום", "عربي", "ب", "2024", "٣٤", "۵", " ", " ", " ", ", ", ".", "$", "%", "+", "-", "/",
    "(", ")", "[", "]", "«", "»", "!", "\t", "\u05B4", "\u0301", "\u200E", "\u200F", "\u061C", "x", "ש"};

std::string randomParagraph(std::mt19937& random, size_t pieces) {
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
    for (size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
    return text;
}

// A stretch of a paragraph cut between random characters: characters [a, b), bytes [from, to).
struct RandomStretch {
    size_t a, b, from, to;
};
RandomStretch randomStretch(std::mt19937& random, const Resolved& whole, size_t bytes) {
    const size_t n = whole.starts.size();
    std::uniform_int_distribution<size_t> cut(0, n);
    size_t a = cut(random), b = cut(random);
    if (a > b) std::swap(a, b);
    return {a, b, a < n ? whole.starts[a] : bytes, b < n ? whole.starts[b] : bytes};
}

bool paragraphIsRightToLeft(std::string_view text) {
    const size_t letter = firstLetterIn(text, 0, text.size());
    return letter != std::string_view::npos && isRightToLeftLetter(text, letter);
}

}  // namespace

// Wherever a stretch is cut, framed it takes the levels the whole paragraph gives it, or says which
// cut it cannot take; as one line it also shows as one block of the line, in the line's order, and
// holds an end of the line only where the line's end is its.
TEST(RightToLeft, AFramedStretchTakesTheWholeParagraphsDirections) {
    std::mt19937 random(20260101);
    size_t framed = 0, faults = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string paragraph = randomParagraph(random, 4 + size_t(round % 40));
        const bool rightToLeft = paragraphIsRightToLeft(paragraph);
        // The paragraph among others, for the blocks.
        const std::string text = randomParagraph(random, size_t(round % 3) * 200) + "\n" + paragraph + "\n" +
                                 randomParagraph(random, 10);
        const size_t offset = text.find("\n") + 1;
        LetterBlocks blocks;
        blocks.reset(text);
        const Resolved whole = resolve(paragraph, rightToLeft);
        const size_t n = whole.starts.size();
        for (int attempt = 0; attempt < 30; ++attempt) {
            const RandomStretch stretchCut = randomStretch(random, whole, paragraph.size());
            const size_t a = stretchCut.a, b = stretchCut.b, from = stretchCut.from, to = stretchCut.to;
            SCOPED_TRACE(::testing::Message() << "paragraph \"" << paragraph << "\" [" << from << ", " << to << ")");
            for (const StretchUseKind use : {StretchUseKind::WrappedLines, StretchUseKind::OneLine}) {
                const FramedStretch stretch = FramedStretch::frame(paragraph, rightToLeft, from, to, use);
                // Framed alike where the letters are found in blocks kept over a text the paragraph
                // is part of.
                const FramedStretch withBlocks =
                    FramedStretch::frame(paragraph, rightToLeft, from, to, use, {&blocks, text, offset});
                ASSERT_EQ(withBlocks.fault(), stretch.fault());
                ASSERT_EQ(withBlocks.text(), stretch.text());
                if (stretch.fault() != FramedStretch::FaultKind::None) {
                    ++faults;
                    continue;
                }
                ++framed;
                const std::string_view laid = stretch.text();
                ASSERT_EQ(laid.substr(stretch.framedIndex(from), to - from), paragraph.substr(from, to - from));
                // The layout takes the paragraph's direction from the first letter it is given.
                const size_t letter = firstLetterIn(laid, 0, laid.size());
                ASSERT_EQ(letter != std::string_view::npos && isRightToLeftLetter(laid, letter), rightToLeft);
                const Resolved alone = resolve(laid, rightToLeft);
                const auto firstAlone = size_t(std::lower_bound(alone.starts.begin(), alone.starts.end(),
                                                                stretch.framedIndex(from)) - alone.starts.begin());
                // Wrapped, the signs ending the stretch are set as at the paragraph's end: they belong to
                // a line laid out for the lines before.
                const bool wrapped = use == StretchUseKind::WrappedLines && to < paragraph.size();
                for (size_t i = a; i < b && !(wrapped && whole.starts[i] >= stretch.signsFrom()); ++i)
                    ASSERT_EQ(alone.levels[firstAlone + i - a], whole.levels[i]) << "character at byte " << whole.starts[i];
                if (use != StretchUseKind::OneLine || a == b) continue;
                // Where the stretch's characters show in the whole line: one block, in the order they
                // show in alone.
                std::vector<size_t> inWhole, inAlone;
                size_t firstPlace = n, lastPlace = 0;
                for (size_t place = 0; place < n; ++place)
                    if (whole.shown[place] >= a && whole.shown[place] < b) {
                        inWhole.push_back(whole.shown[place] - a);
                        firstPlace = std::min(firstPlace, place);
                        lastPlace = place;
                    }
                for (const size_t i : alone.shown)
                    if (i >= firstAlone && i < firstAlone + (b - a)) inAlone.push_back(i - firstAlone);
                ASSERT_EQ(lastPlace - firstPlace + 1, b - a) << "not one block";
                ASSERT_EQ(inAlone, inWhole);
                if (stretch.holdsLeftEnd()) {
                    ASSERT_EQ(firstPlace, 0u);
                }
                if (stretch.holdsRightEnd()) {
                    ASSERT_EQ(lastPlace, n - 1);
                }
            }
        }
    }
    EXPECT_GT(framed, 0u);
    EXPECT_GT(faults, 0u);
}

// As a line is edited (letters of either direction put in before its first or taken from the start,
// embeddings and isolates put in and taken out), the direction kept about each edit is the one the
// whole line reads: its first letter's, and whether it holds an embedding.
TEST(RightToLeft, ALinesDirectionFollowsItsEdits) {
    std::vector<std::string> pieces = kPieces;
    for (const char* embedding : {"\u202B", "\u202A", "\u2067", "\u2069", "\u202C"}) pieces.push_back(embedding);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string line = "abc";
    LineDirections directions;
    directions.reset(line);
    for (int edit = 0; edit < 2000; ++edit) {
        // Bytes [start, end) replaced by up to two pieces, near the start half the time.
        std::uniform_int_distribution<size_t> place(0, edit % 2 == 0 ? std::min<size_t>(line.size(), 8) : line.size());
        size_t start = characterStartAtOrBefore(line, place(random)), end = characterStartAtOrBefore(line, place(random));
        if (start > end) std::swap(start, end);
        std::string replacement;
        for (size_t i = std::uniform_int_distribution<size_t>(0, 2)(random); i > 0; --i) replacement += pieces[pick(random)];
        SCOPED_TRACE(::testing::Message() << "line \"" << line << "\" [" << start << ", " << end << ") to \""
                                          << replacement << "\"");
        line.replace(start, end - start, replacement);
        directions.edited(line, start, end, start + replacement.size());
        bool nested = false;
        for (const char* embedding : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
            nested = nested || line.find(embedding) != std::string::npos;
        const LineDirection direction = directions.direction(line);
        ASSERT_EQ(direction.rightToLeft, paragraphIsRightToLeft(line));
        ASSERT_EQ(direction.nested, nested);
        if (line.size() > 400) {
            line.erase(0, characterStartAtOrAfter(line, 200));
            directions.reset(line);
        }
    }
}

// As a text is edited anywhere (letters of either direction, digits, signs and spaces put in and
// taken out, long pastes of figures among them), the letters its blocks find before and after any
// place (of either direction, or of one) are those reading the text finds, and what they say a
// stretch holds is what reading it says.
TEST(RightToLeft, TheBlocksFindTheLettersAReadingOfTheTextFinds) {
    std::vector<std::string> pieces = kPieces;
    for (const char* figures : {"12,345.67 ", "0123456789", " - "}) pieces.push_back(std::string(1500, ' ') + figures);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string text = "abc 12 שלום";
    LetterBlocks blocks;
    blocks.reset(text);
    for (int edit = 0; edit < 600; ++edit) {
        std::uniform_int_distribution<size_t> place(0, text.size());
        size_t start = characterStartAtOrBefore(text, place(random)), end = characterStartAtOrBefore(text, place(random));
        if (start > end) std::swap(start, end);
        // Mostly short edits; a long stretch taken out now and then.
        if (edit % 7 != 0) end = std::min(end, characterStartAtOrAfter(text, start + 8));
        std::string replacement;
        for (size_t i = std::uniform_int_distribution<size_t>(0, 3)(random); i > 0; --i) replacement += pieces[pick(random)];
        text.replace(start, end - start, replacement);
        blocks.edited(text, start, end, start + replacement.size());
        SCOPED_TRACE(::testing::Message() << "edit " << edit << " of a text of " << text.size() << " bytes");
        for (int probe = 0; probe < 20; ++probe) {
            size_t from = characterStartAtOrBefore(text, place(random)), at = characterStartAtOrBefore(text, place(random));
            if (from > at) std::swap(from, at);
            SCOPED_TRACE(::testing::Message() << "[" << from << ", " << at << ")");
            for (const LetterKind kind : {LetterKind::Any, LetterKind::LeftToRight, LetterKind::RightToLeft}) {
                ASSERT_EQ(blocks.lastLetterIn(text, from, at, kind), lastLetterWalkingIn(text, from, at, kind));
                ASSERT_EQ(blocks.firstLetterIn(text, from, at, kind), firstLetterIn(text, from, at, kind));
            }
            for (const bool rightToLeft : {false, true})
                ASSERT_EQ(blocks.holdsOnlyWordsIn(text, from, at, rightToLeft),
                          classesIn(text, from, at).onlyWordsWritten(rightToLeft));
        }
        if (text.size() > 20000) {
            text.erase(0, characterStartAtOrAfter(text, 10000));
            blocks.reset(text);
        }
    }
}

// A stretch that leaves figures out (amounts, one long number, far from where it shows), or words
// of a run set the other way of the paragraph (sentences after "Re: "), gives what it lays out the
// levels the whole paragraph gives it, in the order the whole line shows it in; as one line it
// shows as one block of the line, what it leaves out among it.
TEST(RightToLeft, AStretchLeavingAMiddleOutSetsTheRestAsTheWholeParagraphDoes) {
    struct Middles {
        const char* what;
        std::vector<std::string> runs;   // repeated, a few of the others among them
        std::function<Elided(std::string_view, size_t, size_t, const ParagraphLetters&, bool rightToLeft)> elidable;
    };
    const Middles kinds[] = {
        {"figures",
         {"12,345.67 ", "0123456789", "٣٤ ", "$5 ", "(1) ", "7%, "},
         [](std::string_view p, size_t from, size_t to, const ParagraphLetters& l, bool) {
             return elidableBetween(p, from, to, l);
         }},
        // The runs of either direction, with what parts such a run now and then: a bracket, a tab,
        // a letter of the other direction, an Arabic digit.
        {"words of a run set the other way",
         {"שלום ", "עולם, ", "مرحبا ", "بكم؟ ", "כן. ", "hello ", "world, ", "yes! ", "2024 ", "٣٤ ", "(x) ",
          "\t"},
         [](std::string_view p, size_t from, size_t to, const ParagraphLetters& l, bool rightToLeft) {
             return elidableWordsBetween(p, from, to, l, !rightToLeft);
         }},
    };
    for (const Middles& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> pieces = kPieces;
        const std::vector<std::string>& figures = kind.runs;
        std::mt19937 random(20261217);
        std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), pickFigures(0, figures.size() - 1);
        size_t checked = 0;
        for (int round = 0; round < 300; ++round) {
            // Words and signs, with runs of figures (or words) among them.
            std::string paragraph;
            for (int piece = 0; piece < 12; ++piece) {
                if (random() % 3 == 0) {
                    const std::string figure = figures[pickFigures(random)];
                    for (size_t n = 20 + random() % 40; n > 0; --n) paragraph += random() % 8 == 0 ? figures[pickFigures(random)] : figure;
                } else {
                    paragraph += pieces[pick(random)];
                }
            }
            const bool rightToLeft = paragraphIsRightToLeft(paragraph);
            LetterBlocks blocks;
            blocks.reset(paragraph);
            const ParagraphLetters letters{&blocks, paragraph, 0};
            const Resolved whole = resolve(paragraph, rightToLeft);
            const size_t n = whole.starts.size();
            for (int attempt = 0; attempt < 20; ++attempt) {
                const RandomStretch stretchCut = randomStretch(random, whole, paragraph.size());
                const size_t a = stretchCut.a, b = stretchCut.b, from = stretchCut.from, to = stretchCut.to;
                if (to - from < 64) continue;
                const Elided elided = kind.elidable(paragraph, from + 16, to - 16, letters, rightToLeft);
                if (elided.isEmpty() || elided.from <= from || elided.to >= to) continue;
                SCOPED_TRACE(::testing::Message() << "paragraph \"" << paragraph << "\" [" << from << ", " << to
                                                  << ") without [" << elided.from << ", " << elided.to << ")");
                const FramedStretch stretch =
                    FramedStretch::frame(paragraph, rightToLeft, from, to, StretchUseKind::OneLine, letters, elided);
                if (stretch.fault() != FramedStretch::FaultKind::None) continue;
                ++checked;
                const Resolved alone = resolve(stretch.text(), rightToLeft);
                // The characters laid out, as indices of the whole and of the stretch alone.
                std::vector<size_t> kept;
                for (size_t i = a; i < b; ++i)
                    if (whole.starts[i] < elided.from || whole.starts[i] >= elided.to) kept.push_back(i);
                const auto aloneIndex = [&](size_t i) {
                    return size_t(std::lower_bound(alone.starts.begin(), alone.starts.end(),
                                                   stretch.framedIndex(whole.starts[i])) - alone.starts.begin());
                };
                std::vector<size_t> inAlone(alone.starts.size(), n);
                for (const size_t i : kept) {
                    ASSERT_EQ(alone.levels[aloneIndex(i)], whole.levels[i]) << "character at byte " << whole.starts[i];
                    inAlone[aloneIndex(i)] = i;
                }
                std::vector<size_t> orderWhole, orderAlone;
                size_t firstPlace = n, lastPlace = 0;
                for (size_t place = 0; place < n; ++place) {
                    const size_t i = whole.shown[place];
                    if (i < a || i >= b) continue;
                    firstPlace = std::min(firstPlace, place);
                    lastPlace = place;
                    if (std::binary_search(kept.begin(), kept.end(), i)) orderWhole.push_back(i);
                }
                for (const size_t place : alone.shown)
                    if (inAlone[place] != n) orderAlone.push_back(inAlone[place]);
                if (lastPlace - firstPlace + 1 != b - a) {
                    fprintf(stderr, "RTL %d from %zu to %zu gap %zu %zu\n", rightToLeft, from, to, elided.from, elided.to);
                    for (size_t i = 0; i < n; ++i) fprintf(stderr, "%d", whole.levels[i]);
                    fprintf(stderr, "\n");
                    for (size_t i = a; i < b; ++i) fprintf(stderr, "%c", paragraph[whole.starts[i]] & 0x80 ? '#' : paragraph[whole.starts[i]]);
                    fprintf(stderr, "\n");
                    for (size_t i = a; i < b; ++i) fprintf(stderr, "%d", whole.levels[i]);
                    fprintf(stderr, "\nfault? levels alone:");
                    for (size_t i = 0; i < alone.levels.size(); ++i) fprintf(stderr, "%d", alone.levels[i]);
                    fprintf(stderr, "\n");
                }
                ASSERT_EQ(lastPlace - firstPlace + 1, b - a) << "not one block";
                ASSERT_EQ(orderAlone, orderWhole);
            }
        }
        EXPECT_GT(checked, 100u);
    }
}

// Spaces that run into a tab are set in the paragraph's direction: a stretch that ends among them,
// more of them after its cut, is one whose end must reach further.
TEST(RightToLeft, SpacesRunningIntoATabKeepTheParagraphsDirectionAtACut) {
    struct Case {
        const char* paragraph;
        size_t from, to;
    };
    const Case cases[] = {{" \u061C-, $x  \tabc/", 8, 9}, {"\u0663\u0664)$\u0628x\u05B4  \t\u200E$", 11, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraph);
        const bool rightToLeft = paragraphIsRightToLeft(c.paragraph);
        const Resolved whole = resolve(c.paragraph, rightToLeft);
        const FramedStretch stretch = FramedStretch::frame(c.paragraph, rightToLeft, c.from, c.to, StretchUseKind::OneLine);
        if (stretch.fault() != FramedStretch::FaultKind::None) continue;
        const Resolved alone = resolve(stretch.text(), rightToLeft);
        const auto at = [](const Resolved& r, size_t byte) {
            return r.levels[size_t(std::lower_bound(r.starts.begin(), r.starts.end(), byte) - r.starts.begin())];
        };
        EXPECT_EQ(at(alone, stretch.framedIndex(c.from)), at(whole, c.from));
    }
}

}  // namespace ui
