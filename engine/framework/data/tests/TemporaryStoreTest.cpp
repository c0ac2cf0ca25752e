// The vector-map temporary store against the stand-in map server on loopback: batches of 30
// keys, version stamps, the parts for blocks without data or unchanged ones, malformed parts,
// replies that end early, and one data message per finished batch.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "EntityFingerprint.h"
#include "MapQueryFixture.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

// columns x rows blocks of 1024 (level 18) from (dx, dy) blocks off the town's centre.
CVRect Blocks(int dx, int dy, int columns, int rows) {
    const int32_t left = datatest::kTownX + 1024 * dx, bottom = datatest::kTownY + 1024 * dy;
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

class TemporaryStoreTest : public datatest::MapQueryFixture {
protected:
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
    for (const auto& m : messages_.received)
        if (m.first == 11) {
            EXPECT_EQ(m.second, 1);
        }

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
    ASSERT_EQ(Start(query_, "tmp"), 1);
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
    ASSERT_EQ(Start(query_, "tmp"), 1);
    for (int i = 0; i < ids.GetSize(); ++i) {
        CBVDBID id = ids[i];
        EXPECT_EQ(query_.GetDataset().IsAvailable(id, 1, 0), 1) << "stamped with version 2";
    }
}

namespace {

// A unit batch reply: u32 P, P x {i32 length, u32 0}, the parts.
std::string BatchReply(const std::vector<std::pair<int32_t, std::string>>& parts) {
    datatest::Bytes head;
    datatest::PutU32(head, uint32_t(parts.size()));
    for (const auto& [length, bytes] : parts) {
        datatest::PutU32(head, uint32_t(length));
        datatest::PutU32(head, 0);
    }
    std::string reply(head.begin(), head.end());
    for (const auto& part : parts) reply += part.second;
    return reply;
}

ms::Reply Binary(std::string body) { return {200, "application/octet-stream", std::move(body)}; }

}  // namespace

TEST_F(TemporaryStoreTest, PartsWithoutDataUnchangedOrMalformedAreStoredOnlyWhenWhole) {
    // Six blocks; the reply answers each of them another way, in the order of the keys.
    // The handler outlives the test body on the server's threads: it owns what it keeps.
    auto roles = std::make_shared<std::map<std::string, int>>();
    std::map<std::string, int>& roleOfKey = *roles;
    ms::MapServer* server = server_.get();
    server_->setHandler("vUnit", [roles, server](const ms::ReceivedRequest& request) -> std::optional<ms::Reply> {
        std::map<std::string, int>& roleOfKey = *roles;
        if (!roleOfKey.empty()) return std::nullopt;  // later requests: the city's own answers
        const auto keys = datatest::SplitList(request.params.at("c"));
        std::vector<std::pair<int32_t, std::string>> parts;
        for (size_t i = 0; i < keys.size(); ++i) {
            roleOfKey[keys[i]] = int(i);
            const ms::DataBlock block = ms::decodeUnitKey(keys[i])->block;
            std::string record = server->city().dataRecord(block), bent = record;
            switch (i) {
                case 0: parts.push_back({-1, ""}); break;              // no data
                case 1: parts.push_back({-2, ""}); break;              // "unchanged", but nothing is held
                case 2: parts.push_back({5, "abcde"}); break;          // too short for a header
                case 3:                                                 // another format
                    bent[4] = char(0xE7), bent[5] = 3;                  // 999
                    parts.push_back({int32_t(bent.size()), bent});
                    break;
                case 4:                                                 // packed length not below unpacked
                    bent.replace(12, 4, bent.substr(8, 4));
                    parts.push_back({int32_t(bent.size()), bent});
                    break;
                default: parts.push_back({int32_t(record.size()), record});
            }
        }
        return Binary(BatchReply(parts));
    });
    const CVRect view = Blocks(0, 0, 3, 2);
    CVArray<CBVDBID> ids;
    Load(view, 1, ids);
    ASSERT_EQ(ids.GetSize(), 6);
    CBVMDDataset& dataset = query_.GetDataset();
    std::map<int, CBVDBID*> byRole;
    for (int i = 0; i < ids.GetSize(); ++i) byRole[roleOfKey[UnitKeys(ids, i, i + 1)[0]]] = &ids[i];
    const bool available[] = {true, false, false, false, false, true};
    for (int role = 0; role < 6; ++role) EXPECT_EQ(dataset.IsAvailable(*byRole[role], 1, 0), available[role]) << role;
    CBVDBEntiy* empty = dataset.GetEntity(*byRole[0], 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->status, 1u);
    EXPECT_EQ(empty->GetLayerCount(), 0);
    EXPECT_EQ(dataset.GetEntity(*byRole[4], 1), nullptr);
    CBVDBEntiy* good = dataset.GetEntity(*byRole[5], 1);
    ASSERT_NE(good, nullptr);
    EXPECT_GT(good->GetLayerCount(), 0);

    // The batch is over: the unusable ones are asked for again, the others are not.
    ASSERT_TRUE(AskUntilRequests(view, 2));
    std::set<int> askedAgain;
    const auto requests = datatest::UnitRequests(*server_);
    for (const std::string& key : requests[1].keys) askedAgain.insert(roleOfKey[key]);
    EXPECT_EQ(askedAgain, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(TemporaryStoreTest, AReplyThatEndsEarlyOrFailsLeavesNothingPending) {
    struct Case {
        const char* what;
        std::function<ms::Reply(const std::vector<std::string>& keys)> reply;
    };
    const Case cases[] = {
        {"no parts", [](const std::vector<std::string>&) { return Binary(BatchReply({})); }},
        {"server error", [](const std::vector<std::string>&) { return ms::Reply(500, "text/plain", "down"); }},
        {"cut inside a part",
         [server = server_.get()](const std::vector<std::string>& keys) {
             const std::string record = server->city().dataRecord(ms::decodeUnitKey(keys[0])->block);
             std::string reply = BatchReply({{int32_t(record.size()), record}, {int32_t(record.size()), record}});
             return Binary(reply.substr(0, reply.size() - 10));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->clearReceivedRequests();
        auto calls = std::make_shared<int>(0);
        server_->setHandler("vUnit", [calls, reply = c.reply](const ms::ReceivedRequest& request) -> std::optional<ms::Reply> {
            if ((*calls)++ > 0) return std::nullopt;
            return reply(datatest::SplitList(request.params.at("c")));
        });
        // A view of its own for each case, so that nothing of it is held.
        const CVRect view = Blocks(-8 + 3 * int(&c - cases), 6, 2, 1);
        ASSERT_TRUE(AskUntilRequests(view, 2));
        // The second request is answered in full before the next case.
        CVArray<CBVDBID> ids;
        const _tavin_vi::tagQuadrangle quad = datatest::ViewOf(view);
        ASSERT_EQ(query_.QueryIDs(18, &quad, ids, 0, 0, nullptr), 1);
        EXPECT_TRUE(queue_.RunUntil([&] { return query_.IsDataReady(ids) == 1; }));
    }
}

TEST_F(TemporaryStoreTest, CommandsSetTheReadModeCommitAndClearTheStore) {
    const CVRect view = Blocks(2, -3, 2, 2);
    CVArray<CBVDBID> ids;
    Load(view, 1, ids);
    CBVMDDataset& dataset = query_.GetDataset();
    EXPECT_EQ(dataset.Command(303, nullptr, nullptr), 1);
    EXPECT_EQ(dataset.Command(301, nullptr, nullptr), 1);

    // A stale record counts as present when the read mode only asks whether a key exists.
    // The loader's next update check would bring the server's data version back: it finds no
    // answer.
    server_->setHandler("vVer", [](const ms::ReceivedRequest&) { return std::optional<ms::Reply>(ms::Reply{404, "text/plain", ""}); });
    config_.version.local.d = 2;
    query_.Reset();
    ASSERT_EQ(Start(query_, "tmp", "past"), 1);
    CBVDBID id = ids[0];
    EXPECT_EQ(dataset.IsAvailable(id, 1, 0), 0);
    int32_t keysOnly = 0;
    EXPECT_EQ(dataset.Command(300, &keysOnly, nullptr), 1);
    EXPECT_EQ(dataset.IsAvailable(id, 1, 0), 1);
    EXPECT_EQ(dataset.Command(300, nullptr, nullptr), 0);

    // 302 empties the store, the memory cache and the previous version's files; an entity
    // got before stays whole until the data thread says they may go.
    CBVDBEntiy* held = dataset.GetEntity(ids[1], 1);
    ASSERT_NE(held, nullptr);
    const int heldLayers = held->GetLayerCount();
    const auto past = dirs_.Path() / "past";
    std::filesystem::create_directories(past);
    for (const char* name : {"DTTempidx.tmp", "DTTempdat.tmp", "DTTempdat.sdb", "DTTempother.sdb"})
        std::ofstream(past / name) << "old";
    EXPECT_EQ(dataset.Command(302, nullptr, nullptr), 1);
    EXPECT_EQ(dataset.PeekEntity(ids[1]), nullptr);
    EXPECT_EQ(dataset.IsAvailable(ids[1], 1, 0), 0);
    EXPECT_EQ(held->GetLayerCount(), heldLayers);
    dataset.ReleaseCleared();
    EXPECT_EQ(dataset.IsAvailable(id, 1, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(past / "DTTempidx.tmp"));
    EXPECT_FALSE(std::filesystem::exists(past / "DTTempdat.tmp"));
    EXPECT_FALSE(std::filesystem::exists(past / "DTTempdat.sdb"));
    EXPECT_TRUE(std::filesystem::exists(past / "DTTempother.sdb"));

    // With the previous folder the same as the current one, its store stays.
    query_.Reset();
    ASSERT_EQ(Start(query_, "tmp", "tmp"), 1);
    EXPECT_EQ(dataset.Command(302, nullptr, nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(dirs_.Path() / "tmp" / "DTTempdat.sdb"));
}

#endif
