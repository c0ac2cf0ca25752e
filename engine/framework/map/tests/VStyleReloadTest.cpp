// The style engine's reload: a downloaded pack merged, read on the loader thread beside the
// current table, announced, and swapped in on the main thread, while other threads read.
#include "framework/map/style/VStyle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "ImageFixtures.h"
#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "vi/vos/vsi/posix/VMainLoop.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::BytesOf;

namespace {

// A pack whose lists all carry its version v: the line style 60 in every field, the point
// style's image size, and its image's name "v<v>.png".
maptest::Bytes VersionPack(uint32_t v, uint32_t updateKind = 0) {
    const std::string n = std::to_string(v);
    const std::string line = R"([{"id":60,"r":)" + n + R"(,"g":)" + n + R"(,"b":)" + n + R"(,"weight":)" + n +
                             R"(,"endcap":)" + n + R"(,"startArrow":)" + n + R"(,"endArrow":)" + n +
                             R"(,"dashstyle":)" + n + R"(,"opacity":1}])";
    return maptest::Pack(v, {{"point.sty", BytesOf(R"([{"id":1,"srcID":1,"width":)" + n + R"(,"height":)" + n + "}]")},
                             {"line.sty", BytesOf(line)},
                             {"imgres.cfg", BytesOf(R"([{"id":1,"src":"/v)" + n + R"(.png"}])")},
                             {"road.png", vitest::EncodePng({4, 4, PNG_COLOR_TYPE_RGBA, 8, maptest::Bytes(64, 255)})}},
                         updateKind);
}

// The version a line style carries, or 0 when its fields disagree.
uint32_t VersionOf(const tagLineStyle& line) {
    const uint32_t v = line.weight;
    const bool whole = line.endcap == v && line.startArrow == v && line.endArrow == v && line.dashstyle == v &&
                       (line.colour & 0xFF) == (v & 0xFF) && line.colour >> 24 == 255;
    return whole ? v : 0;
}

// Records every 65289 delivered on the (test's) main thread after the engine saw it.
class StyleNotices : public _tavin_vi::CVMsgObserver {
public:
    StyleNotices() { _tavin_vi::CVMsg::AttachMsgObserver(65289, this); }
    ~StyleNotices() override { _tavin_vi::CVMsg::DetachAllMsgObserver(this); }
    int Update(void*, uint32_t, int64_t wparam, int64_t lparam) override {
        notices.emplace_back(wparam, lparam);
        return 0;
    }
    std::vector<std::pair<int64_t, int64_t>> notices;
};

class VStyleReloadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        _tavin_vi::V_RunMainQueue();  // nothing left over from another test
        maptest::WriteBytes(dir / "ResPack.rs", VersionPack(1));
        const auto styles = maptest::Generate("[mapstyle.sty]\nline 1001 levels=10-13 colour=#F8B85A width=4");
        ASSERT_EQ(styles.size(), 2u);
        maptest::WriteBytes(dir / "mapstyle.sty", styles[1].bytes);
        IVInterface* component = nullptr;
        ASSERT_EQ(CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component), 0u);
        style = static_cast<CVStyle*>(component);
        notices = std::make_unique<StyleNotices>();  // after the engine: it hears what the engine did not take
        ASSERT_EQ(style->OpenPack(dir.Folder(), CVString("ResPack.rs")), 1);
        ASSERT_EQ(style->LoadStyles(), 1);
        ASSERT_EQ(style->SetMode(dir.Folder(), 160, 0, 1.0f), 1);
        style->SetState(1);
    }
    void TearDown() override {
        notices.reset();
        EXPECT_EQ(style->Release(), 0);
    }

    // The data engine's "style files are in", delivered; then the loader's end awaited and
    // its notice delivered. The notices delivered meanwhile.
    std::vector<std::pair<int64_t, int64_t>> Reload() {
        notices->notices.clear();
        EXPECT_EQ(style->Update(nullptr, 65289, 13, 0), 0);
        style->JoinLoader();
        EXPECT_FALSE(style->IsBusy());
        _tavin_vi::V_RunMainQueue();
        return notices->notices;
    }
    uint32_t Version() {
        const tagLineStyle* line = style->GetLineStyle(60);
        return line ? VersionOf(*line) : 0;
    }
    void Download(const maptest::Bytes& pack) { maptest::WriteBytes(dir / "ResPack.rs_svc", pack); }

    maptest::TempDir dir;
    CVStyle* style = nullptr;
    std::unique_ptr<StyleNotices> notices;
    using Notices = std::vector<std::pair<int64_t, int64_t>>;
};

TEST_F(VStyleReloadTest, AnUpdateIsMergedReadBesideTheCurrentTableAndSwappedIn) {
    Download(maptest::Pack(2, {{"line.sty", BytesOf(R"([{"id":60,"weight":2}])")}}, 1));
    EXPECT_EQ(Reload(), (Notices{{13, 1}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "ResPack.rs_svc"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ResPack.rs_new"));
    EXPECT_EQ(Version(), 1u);  // until the swap

    EXPECT_EQ(style->SwapLoaded(), 0);
    EXPECT_EQ(style->GetLineStyle(60)->weight, 2u);
    ASSERT_NE(style->GetPointImage(1), nullptr);  // kept from the installed pack
    EXPECT_EQ(style->GetPointImage(1)->name.Compare("v1.png"), 0);
    EXPECT_NE(style->GetStyle(1001, 12, kStyleKindLine, 0), nullptr);  // its mode was set
    EXPECT_EQ(style->SwapLoaded(), 0);  // nothing waits
    EXPECT_EQ(style->GetLineStyle(60)->weight, 2u);
}

// The data engine's notice starts the reload and still reaches the observers attached
// after the engine (the map views' relay among them).
TEST_F(VStyleReloadTest, TheDataEnginesNoticeGoesOnToLaterObservers) {
    Download(VersionPack(2));
    notices->notices.clear();
    _tavin_vi::CVMsg::PostMessage(65289, 13, 0, nullptr);
    _tavin_vi::V_RunMainQueue();
    style->JoinLoader();
    _tavin_vi::V_RunMainQueue();
    EXPECT_EQ(notices->notices, (Notices{{13, 0}, {13, 1}}));
    style->SwapLoaded();
    EXPECT_EQ(Version(), 2u);
}

TEST_F(VStyleReloadTest, TheNoticeFollowsTheState) {
    struct Case { uint32_t state; Notices want; };
    const Case cases[] = {{2, {{14, 1}}}, {3, {}}, {0, {}}};
    uint32_t version = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        style->SetState(c.state);
        Download(VersionPack(++version));
        EXPECT_EQ(Reload(), c.want);
        style->SwapLoaded();
        EXPECT_EQ(Version(), version);
    }
}

TEST_F(VStyleReloadTest, AWaitingTableStartsNoSecondLoaderAndALaterUpdateReloadsAgain) {
    Download(VersionPack(2));
    EXPECT_EQ(Reload(), (Notices{{13, 1}}));
    Download(VersionPack(3));
    EXPECT_EQ(Reload(), Notices{});  // merged (installed as the update to read), no loader
    EXPECT_FALSE(std::filesystem::exists(dir / "ResPack.rs_svc"));
    style->SwapLoaded();
    EXPECT_EQ(Version(), 2u);

    EXPECT_EQ(Reload(), (Notices{{13, 1}}));  // the waiting update is read now
    style->SwapLoaded();
    EXPECT_EQ(Version(), 3u);
}

TEST_F(VStyleReloadTest, AFailedReloadKeepsTheCurrentTableAndALaterOneWorks) {
    Download(BytesOf("RS damaged download"));
    std::filesystem::remove(dir / "ResPack.rs");  // nothing a new table could read
    EXPECT_EQ(Reload(), Notices{});
    EXPECT_EQ(style->SwapLoaded(), 0);
    EXPECT_EQ(Version(), 1u);
    tagImageRes road(CVString("road.png"));
    EXPECT_EQ(style->GetImage(road), 1);  // not held back by a loader that gave up

    Download(VersionPack(5));
    EXPECT_EQ(Reload(), (Notices{{13, 1}}));
    style->SwapLoaded();
    EXPECT_EQ(Version(), 5u);
}

TEST_F(VStyleReloadTest, ReleasingTheEngineWaitsForItsLoader) {
    Download(VersionPack(2));
    EXPECT_EQ(style->Update(nullptr, 65289, 13, 0), 0);
    EXPECT_EQ(style->Release(), 0);  // joins the loader that may still run
    IVInterface* component = nullptr;
    ASSERT_EQ(CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component), 0u);
    style = static_cast<CVStyle*>(component);
    _tavin_vi::V_RunMainQueue();
}

// Data-thread readers hold read scopes and check every record they get while the main
// thread reloads and swaps thirty times: each record is whole (all its fields from one
// pack), versions only move forward, and records taken earlier in a scope stay readable.
TEST_F(VStyleReloadTest, ReadersOnOtherThreadsSeeWholeTablesWhileReloadsSwapThem) {
    constexpr uint32_t kLastVersion = 31;
    std::atomic<bool> stop{false};  // only when the main side fails
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            for (uint32_t last = 0; !stop.load() && last != kLastVersion;) {
                CStyleReadScope scope(style);
                const tagLineStyle* first = style->GetLineStyle(60);
                tagImageRes* point = style->GetPointImage(1);
                tagStyleRecord* road = style->GetStyle(1001, 12, kStyleKindLine, 0);
                tagImageRes texture(CVString("road.png"));
                style->GetImage(texture);  // 0 while a loader runs
                const tagLineStyle* second = style->GetLineStyle(60);
                const uint32_t v1 = first ? VersionOf(*first) : 0, v2 = second ? VersionOf(*second) : 0;
                if (v1 == 0 || v2 < v1 || v1 < last || !point || !road || point->name.IsEmpty() ||
                    StyleRecordAs<LineStyle>(road)->width != 4 || VersionOf(*first) != v1)
                    ++torn;
                last = v2;
                std::this_thread::yield();  // as a data thread between passes, if briefly
            }
        });
    struct JoinAll {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~JoinAll() {
            if (testing::Test::HasFailure()) stop = true;  // the last version will not come
            for (std::thread& t : threads) t.join();
        }
    };
    {
        JoinAll joinAll{stop, readers};
        for (uint32_t version = 2; version <= kLastVersion; ++version) {
            Download(VersionPack(version));
            ASSERT_EQ(Reload(), (Notices{{13, 1}})) << version;
            style->SwapLoaded();
            ASSERT_EQ(Version(), version);
        }
    }  // every reader ends once it has seen the last version
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace

#endif
