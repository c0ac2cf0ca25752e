// The resource pack: reading its header and index, handing out entries, and folding an
// update into it.
#include "framework/map/style/ResPackReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "framework/map/style/ResPackMerge.h"
#include "vi/vos/vbase/VCMMap.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::Bytes;
using maptest::BytesOf;
using maptest::EnginePath;

namespace {

// A pack as raw bytes around a given index text (data area after it).
Bytes RawPack(const std::string& index, const std::string& data, const char* magic = "RS") {
    // Lays out a 46-byte header: two magic letters, two four-byte fields, the index length as four
    // little-endian bytes at offsets 10 to 13, then zeros up to offset 46, where the index text
    // starts and the data area follows it.
    Bytes pack = {uint8_t(magic[0]), uint8_t(magic[1]), 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) pack.push_back(uint8_t(index.size() >> (8 * i)));
    pack.resize(46, 0);
    pack.insert(pack.end(), index.begin(), index.end());
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

std::string Entry(const CResPackReader& pack, const CVString& name) {
    const uint32_t length = pack.GetEntryLength(name);
    if (length == CResPackReader::kNoEntry) return "<none>";
    std::string bytes(length, '\0');
    if (!pack.ReadEntry(name, bytes.data(), length)) return "<unreadable>";
    return bytes;
}

// Builds the lookup name through the UTF-8 conversion, so a name outside ASCII is looked up by the
// same text the index stores.
CVString PackNameOf(const std::string& text) { return _tavin_vi::CVCMMap::Utf8ToUnicode(text.data(), int(text.size())); }

// Entry names outside ASCII, of odd and even UTF-8 byte counts (a name of one 3-byte
// character ends in a byte that would pair with the closing quote in code page 0).
const char* const kWidePackNames[] = {"图", "道路/桥梁.png", "é.png", "MapRes/新"};

// Each test gets a fresh temporary folder; SetUp stops the test when the engine cannot start.
class ResPackTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(maptest::EngineStarted()); }
    // Writes the bytes into the test's folder and returns the engine's path to them, so the file
    // is ready for the reader or the merge.
    CVString Put(const std::string& name, const Bytes& bytes) {
        maptest::WriteBytes(dir / name, bytes);
        return EnginePath(dir / name);
    }
    maptest::TempDir dir;
};

TEST_F(ResPackTest, ReadsHeaderIndexAndEntries) {
    CResPackReader pack;
    ASSERT_EQ(pack.Read(Put("ResPack.rs", maptest::Pack(7, {{"point.sty", BytesOf("[1]")},
                                                             {"MapRes/bank.png", BytesOf("bank bytes")},
                                                             {"empty", {}}}))),
              CResPackReader::kReadOk);
    EXPECT_EQ(pack.GetVersion(), 7u);
    EXPECT_EQ(pack.GetFamily(), 1u);
    EXPECT_EQ(pack.GetUpdateKind(), 0u);
    EXPECT_EQ(pack.GetEntryCount(), 3);
    EXPECT_EQ(Entry(pack, "point.sty"), "[1]");
    EXPECT_EQ(Entry(pack, "MapRes/bank.png"), "bank bytes");
    EXPECT_EQ(Entry(pack, "empty"), "");
    // Only the letter case differs from the stored name, yet nothing is found.
    EXPECT_EQ(Entry(pack, "mapres/bank.png"), "<none>");  // names are case-sensitive
    EXPECT_EQ(pack.GetEntryLength(CVString("road.png")), CResPackReader::kNoEntry);
}

TEST_F(ResPackTest, NamesOutsideAsciiAreFoundByTheirText) {
    std::vector<packgen::PackEntry> entries;
    for (const char* name : kWidePackNames) entries.push_back({name, BytesOf(std::string("bytes of ") + name)});
    CResPackReader pack;
    ASSERT_EQ(pack.Read(Put("ResPack.rs", maptest::Pack(1, entries))), CResPackReader::kReadOk);
    EXPECT_EQ(pack.GetEntryCount(), 4);
    for (const char* name : kWidePackNames) EXPECT_EQ(Entry(pack, PackNameOf(name)), std::string("bytes of ") + name) << name;
}

// Every bad input is refused with kBadFormat and leaves the reader empty. Key letters are matched
// in any case, so "UA" and "Files" read as a valid, empty index.
TEST_F(ResPackTest, RefusesWhatIsNotAPack) {
    struct Case { const char* what; Bytes bytes; int want; };
    const Case cases[] = {
        {"magic letters swapped", RawPack(R"({"ua":0,"files":[]})", "", "SR"), CResPackReader::kBadFormat},
        {"shorter than the header", BytesOf("RS\1\0\0\0"), CResPackReader::kBadFormat},
        {"index not JSON", RawPack(R"({"ua":0,"files":[)", ""), CResPackReader::kBadFormat},
        {"ua not a number", RawPack(R"({"ua":"0","files":[]})", ""), CResPackReader::kBadFormat},
        {"files not an array", RawPack(R"({"ua":0,"files":{}})", ""), CResPackReader::kBadFormat},
        {"index not an object", RawPack(R"([0])", ""), CResPackReader::kBadFormat},
        {"empty files", RawPack(R"({"UA":0,"Files":[]})", ""), CResPackReader::kReadOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CResPackReader pack;
        EXPECT_EQ(pack.Read(Put("pack", c.bytes)), c.want);
        // A refused or empty pack leaves no entries, not even some from a partly parsed index.
        EXPECT_EQ(pack.GetEntryCount(), 0);
        EXPECT_EQ(pack.GetEntryLength(CVString("point.sty")), CResPackReader::kNoEntry);
    }
    CResPackReader missing;
    // A file that cannot be opened gives kCannotOpen, not kBadFormat.
    EXPECT_EQ(missing.Read(EnginePath(dir / "no such pack")), CResPackReader::kCannotOpen);

    // The index length in the header reaches past the end of the file.
    Bytes longIndex = RawPack(R"({"ua":0,"files":[]})", "");
    // Setting the third length byte adds 0x100000 (1,048,576) to the index length, far beyond the
    // bytes that follow the header.
    longIndex[12] = 0x10;
    CResPackReader pack;
    EXPECT_EQ(pack.Read(Put("long", longIndex)), CResPackReader::kBadFormat);
}

// The data area is "abcd", four bytes. "good" (0 + 4) and "tail" (3 + 1 gives "d") fit. "past the
// end" needs bytes up to 5. Negative, fractional, huge, non-string, unnamed and length-less
// entries are dropped one by one while the rest of the index still loads.
TEST_F(ResPackTest, LeavesOutEntriesThatDoNotFitTheData) {
    const std::string index = R"({"ua":0,"files":[)"
                              R"({"n":"good","p":0,"l":4},)"
                              R"({"n":"past the end","p":2,"l":3},)"
                              R"({"n":"negative","p":-1,"l":1},)"
                              R"({"n":"fraction","p":0.5,"l":1},)"
                              R"({"n":"huge","p":4294967295,"l":4294967295},)"
                              R"({"n":7,"p":0,"l":1},)"
                              R"({"n":"no length","p":0},)"
                              R"({"n":"","p":0,"l":1},)"
                              R"({"N":"tail","P":3,"L":1}]})";
    CResPackReader pack;
    ASSERT_EQ(pack.Read(Put("pack", RawPack(index, "abcd"))), CResPackReader::kReadOk);
    // Two of nine survive, so the empty name is dropped as well.
    EXPECT_EQ(pack.GetEntryCount(), 2);
    EXPECT_EQ(Entry(pack, "good"), "abcd");
    EXPECT_EQ(Entry(pack, "tail"), "d");
    for (const char* name : {"past the end", "negative", "fraction", "huge", "no length"})
        EXPECT_EQ(pack.GetEntryLength(CVString(name)), CResPackReader::kNoEntry) << name;
}

// A buffer shorter than the entry still counts as a successful read: it gets the first ten of
// twenty bytes, reports 10 in read, and leaves the stored length untouched.
TEST_F(ResPackTest, AShortBufferGetsThePartThatFitsAndTheIndexStays) {
    CResPackReader pack;
    ASSERT_EQ(pack.Read(Put("pack", maptest::Pack(1, {{"twenty", BytesOf("0123456789abcdefghij")}}))), 0);
    char buffer[10];
    uint32_t read = 0;
    ASSERT_EQ(pack.ReadEntry(CVString("twenty"), buffer, sizeof buffer, &read), 1);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(pack.GetEntryLength(CVString("twenty")), 20u);
    EXPECT_EQ(Entry(pack, "twenty"), "0123456789abcdefghij");
    // An absent name returns 0 and writes nothing.
    EXPECT_EQ(pack.ReadEntry(CVString("absent"), buffer, sizeof buffer), 0);
}

// Once read, the reader keeps answering from that pack even after another file is renamed over its
// path.
TEST_F(ResPackTest, EntriesComeFromThePackThatWasReadAfterTheFileIsReplaced) {
    const CVString path = Put("ResPack.rs", maptest::Pack(1, {{"line.sty", BytesOf("old lines")}}));
    CResPackReader pack;
    ASSERT_EQ(pack.Read(path), 0);
    maptest::WriteBytes(dir / "new", maptest::Pack(2, {{"line.sty", BytesOf("new")}}));
    std::filesystem::rename(dir / "new", dir / "ResPack.rs");
    EXPECT_EQ(Entry(pack, "line.sty"), "old lines");
}

// The update cases of the style engine's folder: "ResPack.rs", "ResPack.rs_svc" and
// "ResPack.rs_new".
class ResPackMergeTest : public ResPackTest {
protected:
    // The merge reads the installed pack and the update, writes the result to "ResPack.rs_new",
    // and returns 1 or 0.
    int Merge() {
        return MergeUpdate(EnginePath(dir / "ResPack.rs"), EnginePath(dir / "ResPack.rs_svc"),
                           EnginePath(dir / "ResPack.rs_new"));
    }
    bool Exists(const char* name) { return std::filesystem::exists(dir / name); }
    // A leftover name containing ".writing" would mean the merge left a partial output file
    // behind.
    void NothingPartialLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
    }
};

// A complete update (no update kind given) is copied as it is, even over a newer pack. Incremental
// updates of the same or an older version, or of another family, are dropped with 0. An update
// with no entries is dropped with 1 and no output. Only a damaged update is kept for a later try.
TEST_F(ResPackMergeTest, UpdatesThatAreNotMerged) {
    const Bytes pack = maptest::Pack(5, {{"a", BytesOf("pack a")}});
    struct Case {
        const char* what;
        bool withPack;
        Bytes update;
        int want;
        bool updateStays, outputMade;
    };
    const Case cases[] = {
        {"a complete update replaces a newer pack", true, maptest::Pack(3, {{"a", BytesOf("full")}}), 1, false, true},
        {"no installed pack", false, maptest::Pack(6, {{"a", BytesOf("x")}}, 1), 1, false, true},
        {"same version", true, maptest::Pack(5, {{"a", BytesOf("x")}}, 1), 0, false, false},
        {"older version", true, maptest::Pack(4, {{"a", BytesOf("x")}}, 1), 0, false, false},
        {"another family", true, maptest::Pack(6, {{"a", BytesOf("x")}}, 1, 2), 0, false, false},
        {"no entries", true, maptest::Pack(6, {}, 1), 1, false, false},
        {"damaged update", true, BytesOf("RS not a pack at all, nothing here........................"), 0, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the output and the pack before each case keeps one case's files from deciding
        // the next.
        std::filesystem::remove(dir / "ResPack.rs_new");
        std::filesystem::remove(dir / "ResPack.rs");
        if (c.withPack) Put("ResPack.rs", pack);
        Put("ResPack.rs_svc", c.update);
        EXPECT_EQ(Merge(), c.want);
        EXPECT_EQ(Exists("ResPack.rs_svc"), c.updateStays);
        EXPECT_EQ(Exists("ResPack.rs_new"), c.outputMade);
        if (c.outputMade) {
            EXPECT_EQ(maptest::ReadBytes(dir / "ResPack.rs_new"), c.update);
        }
        if (c.withPack) {
            // Whatever the outcome, the merge writes only the output and may remove the update;
            // the installed pack is never rewritten.
            EXPECT_EQ(maptest::ReadBytes(dir / "ResPack.rs"), pack);  // never touched
        }
    }
    std::filesystem::remove(dir / "ResPack.rs_svc");
    // With no update file there is nothing to merge, and the call returns 0.
    EXPECT_EQ(Merge(), 0);  // no update
    // An empty pack path also returns 0.
    EXPECT_EQ(MergeUpdate(CVString(), EnginePath(dir / "ResPack.rs_svc"), EnginePath(dir / "out")), 0);
}

// The update's entries replace those of the same name or are added; the pack's other entries are
// kept. Version, family and update kind come from the update, giving 3 + 2 - 1 = 4 entries.
TEST_F(ResPackMergeTest, AnUpdateTakesItsOwnEntriesAndKeepsThePacksOthers) {
    Put("ResPack.rs", maptest::Pack(5, {{"point.sty", BytesOf("old points")},
                                        {"line.sty", BytesOf("old lines")},
                                        {"road.png", BytesOf("road")}}));
    Put("ResPack.rs_svc", maptest::Pack(6, {{"line.sty", BytesOf("new lines!")}, {"added.png", BytesOf("+")}}, 1));
    ASSERT_EQ(Merge(), 1);
    EXPECT_FALSE(Exists("ResPack.rs_svc"));
    NothingPartialLeft();

    CResPackReader merged;
    ASSERT_EQ(merged.Read(EnginePath(dir / "ResPack.rs_new")), 0);
    EXPECT_EQ(merged.GetVersion(), 6u);
    EXPECT_EQ(merged.GetFamily(), 1u);
    EXPECT_EQ(merged.GetUpdateKind(), 1u);
    EXPECT_EQ(merged.GetEntryCount(), 4);
    EXPECT_EQ(Entry(merged, "line.sty"), "new lines!");
    EXPECT_EQ(Entry(merged, "added.png"), "+");
    EXPECT_EQ(Entry(merged, "point.sty"), "old points");
    EXPECT_EQ(Entry(merged, "road.png"), "road");
    // The pack's entries follow the update's 11 bytes of data.
    const Bytes bytes = maptest::ReadBytes(dir / "ResPack.rs_new");
    // The index text starts at byte 46 and runs for the length given in the header.
    const std::string index(bytes.begin() + 46, bytes.begin() + 46 + long(merged.GetIndexLength()));
    EXPECT_NE(index.find(R"("n":"line.sty","p":0,"l":10)"), std::string::npos) << index;
    // The update's data comes first: "new lines!" (10 bytes) plus "+" (1 byte), so the first entry
    // copied from the pack starts at offset 11.
    EXPECT_NE(index.find(R"("p":11)"), std::string::npos) << index;
    // Bytes 14 to 45, the 32 bytes between the index length and the index, stay zero in the merged
    // file.
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 46), std::string(32, '\0'));
}

// "图" is replaced and "新线.sty" is added, so the four names become five.
TEST_F(ResPackMergeTest, NamesOutsideAsciiKeepTheirEntriesThroughAMerge) {
    std::vector<packgen::PackEntry> entries;
    for (const char* name : kWidePackNames) entries.push_back({name, BytesOf(name)});
    Put("ResPack.rs", maptest::Pack(5, entries));
    Put("ResPack.rs_svc", maptest::Pack(6, {{"图", BytesOf("new picture")}, {"新线.sty", BytesOf("+")}}, 1));
    ASSERT_EQ(Merge(), 1);
    CResPackReader merged;
    ASSERT_EQ(merged.Read(EnginePath(dir / "ResPack.rs_new")), 0);
    EXPECT_EQ(merged.GetEntryCount(), 5);
    EXPECT_EQ(Entry(merged, PackNameOf("图")), "new picture");
    EXPECT_EQ(Entry(merged, PackNameOf("新线.sty")), "+");
    for (const char* name : {"道路/桥梁.png", "é.png", "MapRes/新"}) EXPECT_EQ(Entry(merged, PackNameOf(name)), name) << name;
    // The merged index is UTF-8 again.
    const Bytes bytes = maptest::ReadBytes(dir / "ResPack.rs_new");
    const std::string index(bytes.begin() + 46, bytes.begin() + 46 + long(merged.GetIndexLength()));
    EXPECT_NE(index.find("\"n\":\"道路/桥梁.png\""), std::string::npos) << index;
}

// The byte pattern i * 7 + i / 251 does not repeat on a short cycle, so a block copied to the
// wrong offset would show up in the comparison.
TEST_F(ResPackMergeTest, EntriesLargerThanTheCopyBlockComeThroughWhole) {
    Bytes big(250000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 251);
    std::vector<packgen::PackEntry> small;
    for (int i = 0; i < 40; ++i) small.push_back({"small" + std::to_string(i), Bytes(3000 + size_t(i), uint8_t(i))});
    small.push_back({"big", big});
    Put("ResPack.rs", maptest::Pack(1, small));
    Put("ResPack.rs_svc", maptest::Pack(2, {{"small0", BytesOf("replaced")}, {"big2", big}}, 1));
    ASSERT_EQ(Merge(), 1);
    CResPackReader merged;
    ASSERT_EQ(merged.Read(EnginePath(dir / "ResPack.rs_new")), 0);
    // Forty small entries plus "big" make 41; "small0" is replaced and "big2" is added, giving 42.
    EXPECT_EQ(merged.GetEntryCount(), 42);
    EXPECT_EQ(Entry(merged, "big"), std::string(big.begin(), big.end()));
    EXPECT_EQ(Entry(merged, "big2"), std::string(big.begin(), big.end()));
    EXPECT_EQ(Entry(merged, "small0"), "replaced");
    EXPECT_EQ(Entry(merged, "small39"), std::string(3039, char(39)));
}

// When the installed pack cannot be read, the merge returns 0 and leaves the update byte for byte,
// ready for a later attempt.
TEST_F(ResPackMergeTest, AnUnreadablePackKeepsTheUpdateForLater) {
    Put("ResPack.rs", BytesOf("damaged"));
    const Bytes update = maptest::Pack(6, {{"a", BytesOf("x")}}, 1);
    Put("ResPack.rs_svc", update);
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(maptest::ReadBytes(dir / "ResPack.rs_svc"), update);

    // A valid pack with no entries also gives 0, keeps the update and writes no output.
    Put("ResPack.rs", maptest::Pack(5, {}));  // a pack with nothing to keep
    EXPECT_EQ(Merge(), 0);
    EXPECT_TRUE(Exists("ResPack.rs_svc"));
    EXPECT_FALSE(Exists("ResPack.rs_new"));
}

}  // namespace

#endif
