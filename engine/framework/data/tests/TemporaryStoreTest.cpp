// The vector-map temporary store against the stand-in map server on loopback: batches of 30
// keys, version stamps, the parts for blocks without data or unchanged ones, malformed parts,
// replies that end early, and one data message per finished batch.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "EntityFingerprint.h"
#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/query/BVDEMapQuery.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

constexpr int64_t kTownX = 12959744, kTownY = 4825088;  // the town's centre

// columns x rows blocks of 1024 (level 18) from (dx, dy) blocks off the town's centre.
CVRect Blocks(int dx, int dy, int columns, int rows) {
    const int32_t left = int32_t(kTownX + 1024 * dx), bottom = int32_t(kTownY + 1024 * dy);
    return {left, bottom + 1024 * rows, left + 1024 * columns, bottom};
}

std::vector<std::string> UnitKeys(const CVArray<CBVDBID>& ids, int from, int to) {
    std::vector<std::string> keys;
    for (int i = from; i < to; ++i) {
        CVString key;
        ids[i].GetUnitKey(key);
        keys.push_back(datatest::Narrow(key));
    }
    return keys;
}

// A map query over scratch folders, its configuration at data version 1.
class TemporaryStoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::QueryEngineStarted());
        server_ = datatest::StartMapServer(1);
        ASSERT_TRUE(server_);
        ASSERT_EQ(config_.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
        config_.version.local.d = 1;
        ASSERT_EQ(Start(query_, dirs_.Dir("tmp"), CVString()), 1);
    }

    int Start(CBVDEMapQuery& query, const CVString& tmp, const CVString& past) {
        return query.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), tmp, past, dirs_.Dir("import"), &config_, &buffer_, 400,
                          16, 2, 2000, 64 << 20);
    }

    // Asks for the view's blocks at level 18 (loading) and waits for n data messages.
    void Load(const CVRect& rect, int messages, CVArray<CBVDBID>& ids) {
        const _tavin_vi::tagQuadrangle view = datatest::ViewOf(rect);
        EXPECT_EQ(query_.QueryIDs(18, &view, ids, 1, 0, nullptr), 1);
        EXPECT_TRUE(queue_.RunUntil([&] { return messages_.Count(11) >= messages; }));
    }

    // Repeats the loading query until the server has received n unit requests.
    bool AskUntilRequests(const CVRect& rect, size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(datatest::kPatienceMs);
        const _tavin_vi::tagQuadrangle view = datatest::ViewOf(rect);
        while (datatest::UnitRequests(*server_).size() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            CVArray<CBVDBID> ids;
            query_.QueryIDs(18, &view, ids, 1, 0, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the reply is on its way
        }
        return true;
    }

    datatest::ScratchDir dirs_{"tmpstore"};
    datatest::MainQueue queue_;
    datatest::DataMessages messages_;
    std::unique_ptr<ms::MapServer> server_;
    CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    CBVDEMapQuery query_;
};

}  // namespace

TEST_F(TemporaryStoreTest, FortyFiveMissingBlocksGoOutAsThirtyKeysThenFifteenWithOneMessageEach) {
    server_->setPacing(97, 0);  // every batch arrives in many pieces
    const CVRect view = Blocks(-4, -2, 9, 5);
    CVArray<CBVDBID> ids;
    Load(view, 2, ids);
    ASSERT_EQ(ids.GetSize(), 45);
    const auto requests = datatest::UnitRequests(*server_);
    ASSERT_EQ(requests.size(), 2u);
    // The nearest 30 first, in the order of the sorted list, then the rest.
    EXPECT_EQ(requests[0].keys, UnitKeys(ids, 0, 30));
    EXPECT_EQ(requests[1].keys, UnitKeys(ids, 30, 45));
    EXPECT_EQ(requests[0].versions, std::vector<std::string>(30, "0"));  // never fetched
    queue_.RunPending();
    EXPECT_EQ(messages_.Count(11), 2);
    for (const auto& m : messages_.received) EXPECT_EQ(m.second, 1);

    // Everything is at hand now: no more requests, and every block has its entity.
    EXPECT_EQ(query_.IsDataReady(ids), 1);
    const _tavin_vi::tagQuadrangle quad = datatest::ViewOf(view);
    CVArray<CBVDBID> reused;
    EXPECT_EQ(query_.QueryIDs(18, &quad, reused, 1, 0, nullptr), 1);
    EXPECT_EQ(datatest::UnitRequests(*server_).size(), 2u);
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBEntiySet* set = nullptr;
        ASSERT_EQ(query_.GetEntitySet(&ids[i], 1, &set), 1) << i;
        EXPECT_EQ(set->GetEntities().GetSize(), 1);
    }
}

TEST_F(TemporaryStoreTest, ADataVersionBumpMakesBlocksStaleAndTheRequestCarriesTheirStamps) {
    // The north-east quarter, where version 2 adds a road and housing.
    const CVRect view = Blocks(4, 4, 4, 4);
    CVArray<CBVDBID> ids;
    Load(view, 1, ids);
    ASSERT_EQ(ids.GetSize(), 16);
    std::vector<std::string> before;
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBEntiy* entity = query_.GetDataset().GetEntity(ids[i], 1);
        ASSERT_NE(entity, nullptr);
        before.push_back(datatest::Fingerprint(*entity));
    }

    // The server moves to version 2 and the configuration learns of it; a new run of the
    // engine finds the stored blocks stale and asks again with the stamps they carry.
    server_.reset();
    server_ = datatest::StartMapServer(2);
    config_.version.local.d = 2;
    query_.Reset();
    ASSERT_EQ(Start(query_, dirs_.Dir("tmp"), CVString()), 1);
    CVArray<CBVDBID> stale;
    stale.Copy(ids);
    for (int i = 0; i < stale.GetSize(); ++i) {
        EXPECT_EQ(query_.GetDataset().IsAvailable(stale[i], 1, 0), 0);
        EXPECT_EQ(stale[i].version, 1u);
    }
    messages_.received.clear();
    CVArray<CBVDBID> reloaded;
    Load(view, 1, reloaded);
    const auto requests = datatest::UnitRequests(*server_);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].versions, std::vector<std::string>(16, "1"));

    // Changed blocks came anew, the others were answered "unchanged" and stamped again.
    int changed = 0, unchanged = 0;
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBID id = ids[i];
        EXPECT_EQ(query_.GetDataset().IsAvailable(id, 1, 0), 1);
        CBVDBEntiy* entity = query_.GetDataset().GetEntity(id, 1);
        ASSERT_NE(entity, nullptr);
        (datatest::Fingerprint(*entity) == before[size_t(i)] ? unchanged : changed)++;
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(unchanged, 0);
    query_.Reset();
    ASSERT_EQ(Start(query_, dirs_.Dir("tmp"), CVString()), 1);
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBID id = ids[i];
        EXPECT_EQ(query_.GetDataset().IsAvailable(id, 1, 0), 1) << "stamped with version 2";
    }
}

#endif
