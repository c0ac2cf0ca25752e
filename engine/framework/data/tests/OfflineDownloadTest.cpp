// Offline city downloads against the stand-in map server: progress reports and their
// spacing, pause and resume with a byte range, stop and restart by kind, updates, a
// download killed with SIGKILL and finished by the next run, and a file that fails its
// digest, which is removed and never installed.
#if __has_include(<map_server/CityFile.h>)

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "OfflineFixture.h"
#include "framework/data/common/BVDBScopedLock.h"

extern char** environ;

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;
namespace ms = map_server;

namespace {

const std::string& Town() { return datatest::TownFile(); }

class OfflineDownloadTest : public datatest::OfflineFixture {
protected:
    // Waits for the town's download to end, installs it and checks the file and its record.
    void ExpectInstalled(const std::string& file, int version) {
        ASSERT_TRUE(WaitFor(12, kTown));
        EXPECT_TRUE(Read("vmp/mingdu.dat_svc") == file);
        EXPECT_FALSE(Has("vmp/mingdu.dat_seg"));
        EXPECT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 0, 1), 1);
        EXPECT_TRUE(Read("vmp/mingdu.dat") == file);
        EXPECT_FALSE(Has("vmp/mingdu.dat_svc"));
        const CBVDCUserdatRecord town = City();
        EXPECT_EQ(town.local.d, kBVDCCityFinished);
        EXPECT_EQ(town.local.r, 100);
        EXPECT_EQ(town.local.s, int(file.size()));
        EXPECT_EQ(town.local.v, version);
        EXPECT_EQ(town.local.u, 0);
    }
    // Puts records of these states (and pending updates) into the list, the queue paused so
    // their downloads stay queued.
    void AddCities(const std::vector<std::pair<int32_t, bool>>& states) {
        ASSERT_EQ(loader_.Command(CBVMDDataVMP::kPauseAll, nullptr, nullptr), 1);
        CBVDBScopedLock hold(&config_.userdat.GetLock());
        int32_t id = 300;
        for (const auto& [state, update] : states) {
            CBVDCUserdatRecord r;
            r.local.i = ++id;
            r.local.p = CVString(("city" + std::to_string(id)).c_str());
            r.local.d = state;
            r.local.u = update ? 1 : 0;
            r.server = r.local;
            r.server.v = 5;
            config_.userdat.Add(r);
        }
    }
    std::vector<int32_t> States() {
        CVArray<CBVDCUserdatRecord> records;
        loader_.Command(CBVMDDataVMP::kOfflineRecords, nullptr, &records);
        std::vector<int32_t> states;
        for (int i = 0; i < records.GetSize(); ++i) states.push_back(records[i].local.d);
        return states;
    }
};

}  // namespace

TEST_F(OfflineDownloadTest, ProgressIsReportedOnEveryChangeOrSpacedByTheInterval) {
    StartSettled();
    server_->setPacing(kPiece, 0);
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ExpectInstalled(Town(), 1);
    EXPECT_TRUE(Got(9, kTown));
    const std::vector<int> everyChange = Progress();
    ASSERT_GE(everyChange.size(), 2u);
    for (size_t k = 1; k < everyChange.size(); ++k) EXPECT_LT(everyChange[k - 1], everyChange[k]);
    EXPECT_EQ(everyChange.back(), 100);

    // Once a second with a clock that stands still: the first report, then only 100 percent.
    ASSERT_EQ(Command(CBVMDDataVMP::kRemoveCities, kTown), 1);
    EXPECT_FALSE(Has("vmp/mingdu.dat"));
    messages_.received.clear();
    ASSERT_EQ(Command(CBVMDDataVMP::kProgressInterval, 1000), 1);
    server_->holdCityFile(Town().size() / 2);
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ASSERT_TRUE(server_->waitForHeldReply());
    ASSERT_TRUE(queue_.RunUntil([&] { return !Progress().empty(); }));
    // The list went to disk with the first report.
    const int first = Progress()[0];
    EXPECT_NE(Read("vmp/DVUserdat.cfg").find("\"lr\":" + std::to_string(first) + ",\"lu\":0,\"ld\":1,"), std::string::npos);
    server_->releaseHeldReply();
    ExpectInstalled(Town(), 1);
    EXPECT_LT(first, 100);
    EXPECT_EQ(Progress(), std::vector<int>({first, 100}));
}

TEST_F(OfflineDownloadTest, APausedDownloadResumesWithARangeAndEndsByteIdentical) {
    StartSettled();
    const size_t held = 12 * kPiece;
    AddHeldAt(held);
    EXPECT_EQ(City().local.d, kBVDCCityDownloading);
    EXPECT_EQ(City().local.s, int(Town().size()));
    EXPECT_TRUE(Read("vmp/mingdu.dat_seg") == Town().substr(0, held));

    EXPECT_EQ(Command(CBVMDDataVMP::kPauseCity, kTown), 1);
    EXPECT_EQ(City().local.d, kBVDCCityPaused);
    server_->releaseHeldReply();
    server_->clearReceivedRequests();
    EXPECT_EQ(Command(CBVMDDataVMP::kStartCity, kTown), 1);
    ExpectInstalled(Town(), 1);
    EXPECT_EQ(RangeStarts("vCity"), std::vector<std::string>({std::to_string(held)}));
    const std::vector<int> progress = Progress();
    for (size_t k = 1; k < progress.size(); ++k) EXPECT_LT(progress[k - 1], progress[k]);

    // Pausing everything puts the running city back at the head of a paused queue; going on
    // resumes it where it stopped.
    ASSERT_EQ(Command(CBVMDDataVMP::kRemoveCities, kTown), 1);
    AddHeldAt(held);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kPauseAll, nullptr, nullptr), 1);
    EXPECT_EQ(City().local.d, kBVDCCityPaused);
    server_->releaseHeldReply();
    server_->clearReceivedRequests();
    EXPECT_EQ(Command(CBVMDDataVMP::kStartCity, kTown), 1);  // waits behind the paused queue
    EXPECT_EQ(RangeStarts("vCity").size(), 0u);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kResumeQueue, nullptr, nullptr), 1);
    ExpectInstalled(Town(), 1);
    EXPECT_EQ(RangeStarts("vCity"), std::vector<std::string>({std::to_string(held)}));
}

TEST_F(OfflineDownloadTest, StoppedAndFailedDownloadsRestartByKindAndUpdatesReplaceTheFile) {
    StartSettled();
    const size_t held = 16 * kPiece;
    AddHeldAt(held);
    EXPECT_EQ(Command(CBVMDDataVMP::kStopAll, 1, 0), 1);
    EXPECT_EQ(City().local.d, kBVDCCityStopped);
    EXPECT_TRUE(Got(0, -1));
    server_->releaseHeldReply();
    server_->clearReceivedRequests();
    EXPECT_EQ(Command(CBVMDDataVMP::kRestartCities, CBVMDDataVMP::kRestartFailed, 0), 0);  // none failed
    EXPECT_EQ(Command(CBVMDDataVMP::kRestartCities, CBVMDDataVMP::kRestartStopped, 0), 1);
    ExpectInstalled(Town(), 1);
    EXPECT_EQ(RangeStarts("vCity"), std::vector<std::string>({std::to_string(held)}));

    // An update offered by the server replaces the installed file through its own download.
    server_->setCityFile(kTown, datatest::TownFile(2));
    CVArray<CBVDCUserdatElement> offers;
    CBVDCUserdatElement offer;
    offer.i = kTown, offer.v = 2, offer.s = int32_t(datatest::TownFile(2).size());
    offers.Add(offer);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kTakeOverUpdates, &offers, nullptr), 1);
    EXPECT_TRUE(WaitFor(4, int64_t(config_.version.server.date)));
    EXPECT_EQ(City().local.u, 1);
    EXPECT_EQ(Command(CBVMDDataVMP::kStartCity, kTown), 0);  // an update goes through 205
    messages_.received.clear();
    EXPECT_EQ(Command(CBVMDDataVMP::kUpdateCity, kTown), 1);
    ExpectInstalled(datatest::TownFile(2), 2);

    // A server failure marks the city; restarting the failed ones fetches it again.
    ASSERT_EQ(Command(CBVMDDataVMP::kRemoveCities, kTown), 1);
    server_->setHandler("vCity", [](const ms::ReceivedRequest&) { return std::optional<ms::Reply>(ms::Reply{500, "text/plain", ""}); });
    messages_.received.clear();
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ASSERT_TRUE(WaitFor(10, kTown));
    EXPECT_EQ(City().local.d, kBVDCCityNetworkError);
    server_->setHandler("vCity", [](const ms::ReceivedRequest&) { return std::optional<ms::Reply>(); });
    EXPECT_EQ(Command(CBVMDDataVMP::kRestartCities, CBVMDDataVMP::kRestartFailed, 0), 1);
    ExpectInstalled(datatest::TownFile(2), 2);

    // Removing everything empties the Wi-Fi log with the cities.
    Write("vmp/DVWifilog.cfg", std::string("[\r\n{\"i\":131}\r\n]") + '\0');
    ASSERT_EQ(config_.wifiLog.Load(config_.wifiLog.GetRoot()), 1);
    ASSERT_EQ(config_.wifiLog.GetRecords().GetSize(), 1);
    EXPECT_EQ(loader_.Command(CBVMDDataVMP::kRemoveAllCities, nullptr, nullptr), 1);
    EXPECT_EQ(States(), std::vector<int32_t>());
    EXPECT_FALSE(Has("vmp/mingdu.dat"));
    EXPECT_EQ(config_.wifiLog.GetRecords().GetSize(), 0);
    EXPECT_EQ(Read("vmp/DVWifilog.cfg"), std::string("[\r\n]") + '\0');
}

// A 204 carries no file: the city's download ends as a failure (not "downloading" with
// nothing running), and a restart of the failed cities fetches it.
TEST_F(OfflineDownloadTest, ANoContentReplyEndsTheDownloadAsAFailureThatRestarts) {
    StartSettled();
    server_->setHandler("vCity", [](const ms::ReceivedRequest&) { return std::optional<ms::Reply>(ms::Reply{204, "text/plain", ""}); });
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ASSERT_TRUE(WaitFor(10, kTown));
    EXPECT_EQ(City().local.d, kBVDCCityNetworkError);
    server_->setHandler("vCity", [](const ms::ReceivedRequest&) { return std::optional<ms::Reply>(); });
    EXPECT_EQ(Command(CBVMDDataVMP::kRestartCities, CBVMDDataVMP::kRestartFailed, 0), 1);
    ExpectInstalled(Town(), 1);
}

// The file changes on the server between the ranges of one download (1006, then 1009): the
// bytes of the old file go and the download starts again from byte 0, once, ending with the
// new file whole.
TEST_F(OfflineDownloadTest, AFileThatChangesBetweenItsRangesIsFetchedAgainFromItsStart) {
    StartSettled();
    // Files of several blocks of the client's range download (204800 bytes): the city's
    // files with bytes no table points at after them, their digests made anew.
    const auto padded = [](std::string file) {
        file.resize(file.size() + 3 * 204800, '\0');
        return ms::sampledMd5Hex(file) + file.substr(32);
    };
    const std::string before = padded(Town()), after = padded(datatest::TownFile(2));
    std::atomic<int> asked{0};
    server_->setHandler("vCity", [&](const ms::ReceivedRequest&) {
        return std::optional<ms::Reply>(ms::Reply{200, "application/octet-stream", asked++ == 0 ? before : after});
    });
    server_->clearReceivedRequests();
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ExpectInstalled(after, 2);
    const std::vector<std::string> starts = RangeStarts("vCity");
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "0"), 2);
}

TEST_F(OfflineDownloadTest, RestartKindsAndStopReasonsPickTheirCities) {
    StartSettled();
    const std::vector<std::pair<int32_t, bool>> cities = {
        {kBVDCCityPaused, false},   {kBVDCCityNetworkError, false}, {kBVDCCityStopped, false},
        {kBVDCCityFinished, false}, {kBVDCCityFinished, true},      {kBVDCCityPaused, true},
        {kBVDCCityCheckFailed, false}, {kBVDCCityWaiting, false},   {kBVDCCityNone, false},
    };
    struct Case {
        int kind;
        std::vector<bool> picked;
    };
    const Case restarts[] = {
        {CBVMDDataVMP::kRestartIdle, {1, 1, 1, 0, 0, 0, 1, 0, 1}},
        {CBVMDDataVMP::kRestartUpdates, {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {CBVMDDataVMP::kRestartStopped, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {CBVMDDataVMP::kRestartFailed, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : restarts) {
        SCOPED_TRACE(c.kind);
        loader_.Command(CBVMDDataVMP::kRemoveAllCities, nullptr, nullptr);
        AddCities(cities);
        EXPECT_EQ(Command(CBVMDDataVMP::kRestartCities, c.kind, 0), 1);
        const std::vector<int32_t> states = States();
        ASSERT_EQ(states.size(), cities.size());
        for (size_t k = 0; k < cities.size(); ++k)
            EXPECT_EQ(states[k], c.picked[k] ? kBVDCCityWaiting : cities[k].first) << k;
        if (c.kind == CBVMDDataVMP::kRestartUpdates) {
            EXPECT_EQ(City(305).local.u, 0);  // taken over
        }
    }
    struct Stop {
        int reason;
        int32_t state;
    };
    for (const Stop& s : {Stop{1, kBVDCCityStopped}, Stop{2, kBVDCCityWriteFailed}, Stop{0, kBVDCCityPaused}}) {
        SCOPED_TRACE(s.reason);
        loader_.Command(CBVMDDataVMP::kRemoveAllCities, nullptr, nullptr);
        AddCities({{kBVDCCityWaiting, false}, {kBVDCCityFinished, false}, {kBVDCCityDownloading, false}});
        EXPECT_EQ(Command(CBVMDDataVMP::kStopAll, s.reason, 0), 1);
        EXPECT_EQ(States(), std::vector<int32_t>({s.state, kBVDCCityFinished, s.state}));
        EXPECT_EQ(Command(CBVMDDataVMP::kStopAll, s.reason, 0), 0);  // nothing left running
    }
}

TEST_F(OfflineDownloadTest, AFileThatFailsItsDigestIsReportedAndRemovedNeverInstalled) {
    StartSettled();
    std::string broken = Town();
    broken[broken.size() / 2] ^= 0x55;
    server_->setCityFile(kTown, broken);
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ASSERT_TRUE(WaitFor(12, kTown));
    messages_.received.clear();
    EXPECT_EQ(Command(CBVMDDataVMP::kTakeOverCityFiles, 0, 1), 0);
    EXPECT_EQ(City().local.d, kBVDCCityCheckFailed);
    queue_.RunPending();
    EXPECT_TRUE(Got(0, kTown));
    EXPECT_FALSE(Has("vmp/mingdu.dat"));
    EXPECT_FALSE(Has("vmp/mingdu.dat_svc"));

    // A total of 4096 bytes or less is no city file to measure: no progress, the size kept.
    ASSERT_EQ(Command(CBVMDDataVMP::kRemoveCities, kTown), 1);
    server_->setCityFile(kTown, std::string(4096, 'x'));
    ASSERT_EQ(Command(CBVMDDataVMP::kAddCities, kTown), 1);
    ASSERT_TRUE(WaitFor(12, kTown));
    EXPECT_TRUE(Progress().empty());
    EXPECT_NE(City().local.s, 4096);
}

TEST_F(OfflineDownloadTest, ADownloadKilledHalfwayIsFinishedByTheNextRunByteIdentical) {
    StartSettled();  // the directory and versions in place for the next runs
    loader_.Reset();
    server_->setPacing(kPiece, 0);
    const size_t held = 16 * kPiece;  // the child's last report before the hold comes with its last byte
    server_->holdCityFile(held);

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string base = server_->baseUrl(), root = dirs_.Path().string() + "/", city = std::to_string(kTown);
    const std::string percent = std::to_string(held * 100 / Town().size());
    const char* argv[] = {OFFLINE_CHILD, base.c_str(), root.c_str(), city.c_str(), percent.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, OFFLINE_CHILD, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    pollfd ready{output[0], POLLIN, 0};
    char line[8] = {};
    const bool held_ = poll(&ready, 1, datatest::kPatienceMs) == 1 && read(output[0], line, sizeof line - 1) > 0;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(output[0]);
    server_->releaseHeldReply();
    ASSERT_TRUE(held_) << "child status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(std::string(line), "held\n");
    EXPECT_TRUE(Read("vmp/mingdu.dat_seg") == Town().substr(0, held));

    // The next run: the city left downloading is paused, and starting it resumes the file.
    server_->clearReceivedRequests();
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(City().local.d, kBVDCCityPaused);
    EXPECT_EQ(City().local.s, int(Town().size()));
    EXPECT_EQ(Command(CBVMDDataVMP::kStartCity, kTown), 1);
    ExpectInstalled(Town(), 1);
    EXPECT_EQ(RangeStarts("vCity"), std::vector<std::string>({std::to_string(held)}));
}

#endif
