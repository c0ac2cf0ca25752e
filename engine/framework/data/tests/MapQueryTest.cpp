// The vector-map query object over the stand-in's synthetic city: a panning trace (sorted
// identifiers, downloads, filtered entity sets, coarser stand-ins while the blocks load), the
// reuse and pan rules of the covering query, label sets, and a local city file served before
// the temporary store with the same entities as the downloads.
#if __has_include(<map_server/CityFile.h>)

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "EntityFingerprint.h"
#include "MapQueryFixture.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/geo/BVDBLevelMask.h"
#include "map_server/CityFile.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VSocketMan.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
using _tavin_vi::tagQuadrangle;
namespace ms = map_server;

namespace {

using datatest::kTownX;
using datatest::kTownY;
using datatest::Screen;

int64_t Distance(const CBVDBID& id, int64_t x, int64_t y) {
    const int64_t cx = (int64_t(id.bound.left) + id.bound.right) / 2, cy = (int64_t(id.bound.top) + id.bound.bottom) / 2;
    return (cx > x ? cx - x : x - cx) + (cy > y ? cy - y : y - cy);
}

void ExpectSortedFrom(const CVArray<CBVDBID>& ids, int64_t x, int64_t y) {
    for (int i = 1; i < ids.GetSize(); ++i)
        ASSERT_LE(Distance(ids[i - 1], x, y), Distance(ids[i], x, y)) << "at " << i;
}

// Objects of a layer type the entity still shows (the level filter nulls the others).
int Shown(CBVDBEntiy& entity, uint32_t layerType) {
    int shown = 0;
    for (int l = 0; l < entity.GetLayerCount(); ++l) {
        if (entity.GetLayer(l)->GetLayerType() != layerType) continue;
        for (int s = 0; s < entity.GetLayer(l)->GetSetCount(); ++s) {
            const auto& objects = entity.GetLayer(l)->GetSet(s)->GetObjects();
            for (int i = 0; i < objects.GetSize(); ++i) shown += objects[i] ? 1 : 0;
        }
    }
    return shown;
}

class MapQueryTest : public datatest::MapQueryFixture {
protected:
    // Covering blocks with loading on, then waits until they are all at hand.
    void LoadView(CBVDEMapQuery& query, int level, const CVRect& rect, CVArray<CBVDBID>& ids, int margin = 0) {
        const tagQuadrangle view = datatest::ViewOf(rect);
        ASSERT_EQ(query.QueryIDs(level, &view, ids, 1, margin, nullptr), 1);
        EXPECT_TRUE(queue_.RunUntil([&] { return query.IsDataReady(ids) == 1; }));
    }

    // Puts every block's entity into the memory cache and checks its entity set.
    void Fetch(CBVDEMapQuery& query, const CVArray<CBVDBID>& ids) {
        for (int i = 0; i < ids.GetSize(); ++i) {
            CBVDBEntiySet* set = nullptr;
            EXPECT_EQ(query.GetEntitySet(&ids[i], 1, &set), 1) << i;
        }
    }
};

}  // namespace

TEST_F(MapQueryTest, ARequestThatGetsNoAnswerIsAskedAgainAfterTheClientsTimeOut) {
    // The client drops the store's request before it goes out and says nothing, as a lost
    // request ends: the blocks stay pending only until the client's time-out has passed, on
    // the test's clock.
    datatest::RequestWatchTestClock clock;
    CBVMDDataTMP& store = query_.GetDataset().GetTemporaryStore();
    _tavin_vi::CVHttpClient* client = store.GetHttpClient();
    ASSERT_NE(client, nullptr);
    const tagQuadrangle view = datatest::ViewOf(Screen(18));
    CVArray<CBVDBID> ids, again;
    _tavin_vi::CVSocketMan* worker = _tavin_vi::CVHttpSocket::SocketMan(false);
    ASSERT_NE(worker, nullptr);
    worker->LockWorker();
    ASSERT_EQ(query_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
    const int lost = store.GetRequestNumber();
    client->CancelRequest();
    worker->UnlockWorker();

    ASSERT_EQ(query_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(store.GetRequestNumber(), lost);  // asked again at once: still pending
    clock.Advance(uint32_t(client->GetTimeOut()));
    again.RemoveAll();
    ASSERT_EQ(query_.QueryIDs(18, &view, again, 1, 0, nullptr), 1);
    EXPECT_EQ(store.GetRequestNumber(), lost) << "not past the time-out";
    clock.Advance(1);
    ASSERT_TRUE(queue_.PollUntil([&] {
        again.RemoveAll();
        query_.QueryIDs(18, &view, again, 1, 0, nullptr);
        return query_.IsDataReady(ids) == 1;
    }));
    EXPECT_NE(store.GetRequestNumber(), lost);
}

TEST_F(MapQueryTest, APanningTraceSortsDownloadsFiltersAndStandsInWhileLoading) {
    // The town seen at level 14 first: its blocks (8192 units) are cached.
    CVArray<CBVDBID> coarse;
    LoadView(query_, 14, Screen(14, kTownX, kTownY), coarse);
    Fetch(query_, coarse);
    for (int i = 0; i < coarse.GetSize(); ++i) EXPECT_EQ(coarse[i].dataLevel, 1);

    // Zoomed in to level 16: nothing of row 0 is held yet, the cached coarser blocks stand in,
    // coarsest first, one for all the blocks it covers.
    int32_t x = kTownX;
    const tagQuadrangle start = datatest::ViewOf(Screen(16, x, kTownY));
    CVArray<CBVDBID> fallbacks;
    ASSERT_EQ(query_.QueryFallbackIDs(16, &start, fallbacks), 1);
    ASSERT_GT(fallbacks.GetSize(), 0);
    std::set<uint32_t> distinct;
    for (int i = 0; i < fallbacks.GetSize(); ++i) {
        EXPECT_EQ(fallbacks[i].dataLevel, 1);
        EXPECT_EQ(fallbacks[i].flag, 16);  // filtered for the level asked
        distinct.insert(fallbacks[i].index[3] + 64 * fallbacks[i].index[2]);
    }
    EXPECT_EQ(distinct.size(), size_t(fallbacks.GetSize()));
    CBVDBEntiySet* standIns = nullptr;
    ASSERT_EQ(query_.GetEntitySet(fallbacks.GetData(), fallbacks.GetSize(), &standIns), 1);
    EXPECT_EQ(standIns->GetLevel(), 16);
    EXPECT_EQ(standIns->GetEntities().GetSize(), fallbacks.GetSize());

    // Then pans right by 15 % of the view five times, each step loading what it lacks.
    size_t requests = datatest::UnitRequests(*server_).size();
    CVRect last = Screen(16, x, kTownY);
    int held = 0, shown = 0;  // buildings in the blocks, and of them shown at level 16
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        const CVRect rect = Screen(16, x, kTownY);
        CVArray<CBVDBID> ids;
        LoadView(query_, 16, rect, ids);
        ASSERT_GT(ids.GetSize(), 12);
        if (step > 0) {
            // Sorted from half a view right of the last centre, one more column on the right.
            ExpectSortedFrom(ids, (int64_t(last.left) + last.right) / 2 + (int64_t(last.right) - last.left) / 2,
                             (int64_t(last.top) + last.bottom) / 2);
            bool beyond = false;
            for (int i = 0; i < ids.GetSize(); ++i) beyond = beyond || ids[i].bound.left >= rect.right;
            EXPECT_TRUE(beyond);
            const size_t now = datatest::UnitRequests(*server_).size();
            EXPECT_GT(now, requests);  // the new column came from the server
            requests = now;
        }
        // Entity sets of the step: drawable layers only, filtered for level 16 (most
        // buildings show from level 18 on).
        for (int i = 0; i < ids.GetSize(); ++i) {
            CBVDBEntiySet* set = nullptr;
            ASSERT_EQ(query_.GetEntitySet(&ids[i], 1, &set), 1);
            CBVDBEntiy& entity = *set->GetEntities()[0];
            EXPECT_EQ(entity.GetID(), ids[i]);
            EXPECT_EQ(Shown(entity, 3) + Shown(entity, 5), 0);
            shown += Shown(entity, 8);
            held += Shown(*query_.GetDataset().PeekEntity(ids[i]), 8);
            for (int l = 0; l < entity.GetLayerCount(); ++l)
                for (int s = 0; s < entity.GetLayer(l)->GetSetCount(); ++s) {
                    const auto& objects = entity.GetLayer(l)->GetSet(s)->GetObjects();
                    for (int k = 0; k < objects.GetSize(); ++k)
                        if (objects[k]) {
                            ASSERT_TRUE(objects[k]->SharesLevel(BVDBLevelMask(16, 16)));
                        }
                }
        }
        last = rect;
        x += 600 * 4;  // 600 pixels of 4 units: more than a tenth of the view
    }
    EXPECT_GT(held, 100);
    EXPECT_LT(shown, held / 4);
    // At level 18 the same blocks show their buildings.
    CVArray<CBVDBID> close;
    LoadView(query_, 18, Screen(18, kTownX, kTownY), close);
    int buildings = 0;
    for (int i = 0; i < close.GetSize(); ++i) {
        CBVDBEntiySet* set = nullptr;
        ASSERT_EQ(query_.GetEntitySet(&close[i], 1, &set), 1);
        buildings += Shown(*set->GetEntities()[0], 8);
    }
    EXPECT_GT(buildings, 0);
}

TEST_F(MapQueryTest, TheSameViewIsReusedAndPansMoveTheSortCentreAndTheMargins) {
    const CVRect rect = Screen(18, kTownX, kTownY);  // 1024 x 768 units
    const tagQuadrangle view = datatest::ViewOf(rect);
    CVArray<CBVDBID> first, again;
    CVRect covered;
    ASSERT_EQ(query_.QueryIDs(18, &view, first, 0, 0, &covered), 1);
    ExpectSortedFrom(first, 0, 0);  // before any query the sort centre is the origin
    const CVRect untouched(1, 2, 3, 4);
    covered = untouched;
    EXPECT_EQ(query_.QueryIDs(18, &view, again, 0, 0, &covered), 1);
    EXPECT_EQ(covered, untouched);  // reused, not enumerated
    ASSERT_EQ(again.GetSize(), first.GetSize());
    for (int i = 0; i < first.GetSize(); ++i) EXPECT_EQ(again[i], first[i]);
    EXPECT_EQ(query_.QueryIDs(18, &view, again, 0, 0, nullptr), 0);  // out must be empty
    EXPECT_EQ(datatest::UnitRequests(*server_).size(), 0u);           // nothing loaded

    const auto columns = [](const CVArray<CBVDBID>& ids) {
        std::set<int32_t> lefts, bottoms;
        for (int i = 0; i < ids.GetSize(); ++i) lefts.insert(ids[i].bound.left), bottoms.insert(ids[i].bound.bottom);
        return std::make_pair(lefts, bottoms);
    };
    struct Case {
        const char* what;
        int32_t dx, dy;
        int margin;
        int extraLeft, extraRight, extraBottom, extraTop;
        int sortShiftX, sortShiftY;  // in half views
    };
    const Case cases[] = {
        {"one unit right: enumerated anew, nothing added", 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a twentieth right", 51, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a fifth right", 205, 0, 0, 0, 1, 0, 0, 1, 0},
        {"a fifth left", -205, 0, 0, 1, 0, 0, 0, -1, 0},
        {"a fifth down", 0, -154, 0, 0, 0, 1, 0, 0, -1},
        {"a fifth up and right", 205, 154, 0, 0, 1, 0, 1, 1, 1},
        {"margin 2, a one-unit move", 0, 1, 2, 2, 2, 2, 2, 0, 0},
        {"margin 2, a fifth right", 205, 0, 2, 2, 2, 2, 2, 1, 0},
    };
    CVRect lastRect = rect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the plain view first (no reuse: the level changes in between).
        CVArray<CBVDBID> reset, plain, moved;
        const tagQuadrangle home = datatest::ViewOf(rect);
        const tagQuadrangle away = datatest::ViewOf(Screen(17, kTownX, kTownY));
        ASSERT_EQ(query_.QueryIDs(17, &away, reset, 0, 0, nullptr), 1);
        ASSERT_EQ(query_.QueryIDs(18, &home, plain, 0, 0, nullptr), 1);
        const CVRect next(rect.left + c.dx, rect.top + c.dy, rect.right + c.dx, rect.bottom + c.dy);
        const tagQuadrangle there = datatest::ViewOf(next);
        CVRect snapped;
        ASSERT_EQ(query_.QueryIDs(18, &there, moved, 0, c.margin, &snapped), 1);
        const auto [lefts, bottoms] = columns(moved);
        const int width = (snapped.right - snapped.left) / 1024, height = (snapped.top - snapped.bottom) / 1024;
        EXPECT_EQ(int(lefts.size()), width + c.extraLeft + c.extraRight);
        EXPECT_EQ(int(bottoms.size()), height + c.extraBottom + c.extraTop);
        EXPECT_EQ(*lefts.begin(), snapped.left - 1024 * c.extraLeft);
        EXPECT_EQ(*bottoms.begin(), snapped.bottom - 1024 * c.extraBottom);
        ExpectSortedFrom(moved, kTownX + int64_t(c.sortShiftX) * 512, kTownY + int64_t(c.sortShiftY) * 384);
        lastRect = next;
    }
}

TEST_F(MapQueryTest, AVastViewIsCutToFiveHundredSortedBlocksAndFallbacksNeedSomethingHeld) {
    const CVRect vast(kTownX - 30000, kTownY + 30000, kTownX + 30000, kTownY - 30000);
    const tagQuadrangle view = datatest::ViewOf(vast);
    CVArray<CBVDBID> ids;
    ASSERT_EQ(query_.QueryIDs(18, &view, ids, 0, 0, nullptr), 1);
    EXPECT_EQ(ids.GetSize(), 500);
    ExpectSortedFrom(ids, 0, 0);

    // Nothing cached or stored anywhere: no stand-ins.
    CVArray<CBVDBID> fallbacks;
    EXPECT_EQ(query_.QueryFallbackIDs(18, &view, fallbacks), 0);
    EXPECT_EQ(fallbacks.GetSize(), 0);
    CVArray<CBVDBID> none;
    EXPECT_EQ(query_.GetFallbackIDs(18, &view, none, fallbacks), 1);  // nothing wanted
    EXPECT_EQ(query_.QueryFallbackIDs(18, nullptr, fallbacks), 0);
}

TEST_F(MapQueryTest, LabelSetsHoldThePlacesAndTheStreetNamesMergedAcrossBlocks) {
    CVArray<CBVDBID> ids;
    LoadView(query_, 18, Screen(18, kTownX, kTownY), ids);
    CBVDBEntiySet* set = nullptr;
    // Labels come from the memory cache only: nothing before the blocks are fetched.
    ASSERT_EQ(query_.GetLabelEntitySet(ids.GetData(), ids.GetSize(), &set), 1);
    EXPECT_EQ(set->GetEntities().GetSize(), 0);
    Fetch(query_, ids);
    int places = 0;  // point labels of the blocks shown at level 18
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBEntiy* entity = query_.GetDataset().PeekEntity(ids[i]);
        ASSERT_NE(entity, nullptr);
        CBVDBGeoObjSet** sets = nullptr;
        for (int k = 0, n = entity->GetLabelSets(3, &sets); k < n; ++k) {
            const auto& objects = sets[k]->GetObjects();
            for (int j = 0; j < objects.GetSize(); ++j)
                places += objects[j]->SharesLevel(BVDBLevelMask(18, entity->GetID().baseLevel)) ? 1 : 0;
        }
    }
    ASSERT_GT(places, 0);

    ASSERT_EQ(query_.GetLabelEntitySet(ids.GetData(), ids.GetSize(), &set), 1);
    int merged = 0, points = 0, longest = 0;
    for (int e = 0; e < set->GetEntities().GetSize(); ++e) {
        CBVDBEntiy& entity = *set->GetEntities()[e];
        points += Shown(entity, 3);
        for (int l = 0; l < entity.GetLayerCount(); ++l) {
            if (entity.GetLayer(l)->GetLayerType() != 6) continue;
            for (int s = 0; s < entity.GetLayer(l)->GetSetCount(); ++s) {
                const auto& labels = entity.GetLayer(l)->GetSet(s)->GetObjects();
                for (int i = 0; i < labels.GetSize(); ++i) {
                    const auto* label = static_cast<const CBVDBGeoMArcLable*>(labels[i]);
                    ++merged;
                    const int span = label->points[3 * (label->pointCount - 1)] - label->points[0];
                    longest = std::max(longest, span < 0 ? -span : span);
                }
            }
        }
    }
    EXPECT_EQ(points, places);
    EXPECT_GT(merged, 0);
    EXPECT_GT(longest, 1024);  // a street name running over more than one block

    ASSERT_EQ(query_.GetPointLabelEntitySet(ids.GetData(), ids.GetSize(), &set), 1);
    ASSERT_EQ(set->GetEntities().GetSize(), 1);
    EXPECT_EQ(Shown(*set->GetEntities()[0], 3), places);
    ASSERT_EQ(query_.GetLineLabelEntitySet(ids.GetData(), ids.GetSize(), &set), 1);
    ASSERT_EQ(set->GetEntities().GetSize(), 1);
    EXPECT_EQ(set->GetEntities()[0]->GetLayer(0)->GetLayerType(), 6u);
}

// Command 302 comes from the caller's thread while the data thread holds a set pointing into
// the memory cache: the next query finds the cache empty and asks the server again, and
// nothing of the set it holds is freed under it.
TEST_F(MapQueryTest, AClearFromAnotherThreadEmptiesTheCacheForTheNextQueryButFreesNothingHeld) {
    const tagQuadrangle view = datatest::ViewOf(Screen(18, kTownX, kTownY));
    CVArray<CBVDBID> ids;
    LoadView(query_, 18, Screen(18, kTownX, kTownY), ids);
    Fetch(query_, ids);
    CBVDBEntiySet* labels = nullptr;
    ASSERT_EQ(query_.GetLabelEntitySet(ids.GetData(), ids.GetSize(), &labels), 1);
    ASSERT_GT(labels->GetEntities().GetSize(), 0);
    std::string held;
    for (int e = 0; e < labels->GetEntities().GetSize(); ++e) held += datatest::Fingerprint(*labels->GetEntities()[e]);
    const size_t asked = datatest::UnitRequests(*server_).size();

    std::thread caller([&] { EXPECT_EQ(query_.Command(302, nullptr, nullptr), 1); });
    caller.join();
    for (int i = 0; i < ids.GetSize(); ++i) EXPECT_EQ(query_.GetDataset().PeekEntity(ids[i]), nullptr) << i;
    // Looked at without loading first: a query that loads may have its blocks back from the
    // loopback server before the look.
    CVArray<CBVDBID> again;
    ASSERT_EQ(query_.QueryIDs(18, &view, again, 0, 0, nullptr), 1);
    EXPECT_EQ(query_.IsDataReady(again), 0);
    CVArray<CBVDBID> loading;
    ASSERT_EQ(query_.QueryIDs(18, &view, loading, 1, 0, nullptr), 1);
    EXPECT_TRUE(queue_.RunUntil([&] { return datatest::UnitRequests(*server_).size() > asked; }));
    std::string after;
    for (int e = 0; e < labels->GetEntities().GetSize(); ++e) after += datatest::Fingerprint(*labels->GetEntities()[e]);
    EXPECT_EQ(after, held);

    // The next set lets the held entities go; the blocks come again from the server.
    EXPECT_TRUE(queue_.RunUntil([&] { return query_.IsDataReady(again) == 1; }));
    Fetch(query_, again);
}

TEST_F(MapQueryTest, EntitySetsHoldTheirOwnBlocksWholeWhileTheCacheEvicts) {
    // A cache of two blocks, under a set of eight: loading the later blocks of the set evicts
    // the entities the earlier ones show (by pointer where the level leaves objects as they
    // are).
    CBVDEMapQuery small;
    ASSERT_EQ(small.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir("tmp3"), CVString(), dirs_.Dir("import"),
                         &config_, &buffer_, 2, 16, 2, 2000, 64 << 20),
              1);
    CVArray<CBVDBID> ids;
    LoadView(small, 16, Screen(16, kTownX, kTownY), ids);
    ASSERT_GE(ids.GetSize(), 9);
    std::vector<std::string> alone;
    for (int i = 0; i < 9; ++i) {
        CBVDBEntiySet* set = nullptr;
        ASSERT_EQ(small.GetEntitySet(&ids[i], 1, &set), 1) << i;
        ASSERT_EQ(set->GetEntities().GetSize(), 1);
        alone.push_back(datatest::Fingerprint(*set->GetEntities()[0]));
    }
    CBVDBEntiySet* set = nullptr;
    ASSERT_EQ(small.GetEntitySet(ids.GetData(), 8, &set), 1);
    ASSERT_EQ(set->GetEntities().GetSize(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(set->GetEntities()[i]->GetID(), ids[i]) << i;
        EXPECT_EQ(datatest::Fingerprint(*set->GetEntities()[i]), alone[i]) << i;
    }
    // The next set shows its own block and nothing of the last one's.
    ASSERT_EQ(small.GetEntitySet(&ids[8], 1, &set), 1);
    ASSERT_EQ(set->GetEntities().GetSize(), 1);
    EXPECT_EQ(datatest::Fingerprint(*set->GetEntities()[0]), alone[8]);
}

TEST_F(MapQueryTest, ALocalCityFileServesBeforeTheStoreWithTheSameEntitiesAsTheDownloads) {
    std::ofstream(dirs_.Path() / "vmp" / "mingdu.dat", std::ios::binary) << ms::writeCityFile(server_->city());
    CBVMDDataVMP& loader = query_.GetDataset().GetLoader();
    ASSERT_EQ(loader.Frame().Open(CVString("mingdu"), 0), 1);

    // The town's finest blocks all hold data: the file answers for every one of them.
    CVArray<CBVDBID> town;
    const tagQuadrangle close = datatest::ViewOf(Screen(18, kTownX, kTownY));
    ASSERT_EQ(query_.QueryIDs(18, &close, town, 1, 0, nullptr), 1);
    EXPECT_EQ(query_.IsDataReady(town), 1);
    EXPECT_EQ(datatest::UnitRequests(*server_).size(), 0u);

    // Downloaded entities, by a query object of its own over another store.
    CBVDEMapQuery downloads;
    ASSERT_EQ(Start(downloads, "tmp2"), 1);
    int compared = 0;
    for (int level : {18, 14, 12}) {
        SCOPED_TRACE(level);
        const CVRect rect = Screen(level, kTownX, kTownY);
        const tagQuadrangle view = datatest::ViewOf(rect);
        CVArray<CBVDBID> local, fetched;
        ASSERT_EQ(query_.QueryIDs(level, &view, local, 0, 0, nullptr), 1);
        LoadView(downloads, level, rect, fetched);
        ASSERT_EQ(local.GetSize(), fetched.GetSize());
        for (int i = 0; i < local.GetSize(); ++i) {
            CBVDBEntiy* fromFile = query_.GetDataset().GetEntity(local[i], 1);
            ASSERT_NE(fromFile, nullptr);
            EXPECT_EQ(fromFile->GetID(), local[i]);  // the wanted identifier, not the file's
            CBVDBEntiy* fromServer = downloads.GetDataset().GetEntity(fetched[i], 1);
            ASSERT_NE(fromServer, nullptr);
            EXPECT_EQ(datatest::Fingerprint(*fromFile), datatest::Fingerprint(*fromServer)) << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 12);
}

#endif
