// Missions downloaded with the engine's HTTP client from the stand-in map server.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "DataTestSupport.h"
#include "MissionDownload.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "map_server/MapServer.h"

// posix_spawn hands the child this process's environment through this variable.
extern char** environ;

using _tavin_framework::CBVDBMission;
using _tavin_framework::CBVDBUrlComposer;
using _tavin_vi::CVString;
using datatest::MissionDownload;

namespace {

// 3 << 20 is 3145728 bytes, so the child stops after 1572864 and the Content-Range values below
// end at byte 3145727.
constexpr size_t kFileBytes = 3 << 20;

// Fills the file from a fixed linear congruential sequence, keeping bits 16 to 23 of each state,
// so every call gives the same bytes and a misplaced block changes the content.
std::string cityFile() {
    std::string bytes(kFileBytes, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// GlobalInit runs at most once per process through the static, and only after the parameters are
// registered; the registration check is repeated on every call.
bool HttpStarted() {
    static const bool started = datatest::CommonParamsRegistered() && _tavin_vi::CVHttpClient::GlobalInit() == 1;
    return started && datatest::CommonParamsRegistered();
}

class MissionResume : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(HttpStarted());
        server_ = map_server::MapServer::start({}, error_);
        ASSERT_TRUE(server_) << error_;
        server_->setCityFile(131, file_);
        // Replies are paced in pieces of 65536 bytes, so a download gathers the file over many
        // reads.
        server_->setPacing(64 << 10, 0);
        // The hosts are process-wide static settings: saved here, pointed at this server, and put
        // back in TearDown.
        saved_ = CBVDBUrlComposer::GetServerHosts();
        const CVString base(server_->baseUrl().c_str());
        CBVDBUrlComposer::SetServerHosts({base, base, base, base, base, {}});
        // The URL for city 131, the id the file was set under; its requests carry qt=vCity, which
        // the second test's handler answers.
        CBVDBUrlComposer().GetOfflineCityUrl(url_, CVString("131"), CVString("0"));
        // Named by process id and emptied first, so a partial file left by an earlier run with the
        // same id cannot pass for the child's.
        folder_ = std::filesystem::temp_directory_path() / ("mission-resume-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ASSERT_EQ(client_.Init(1, 204800), 1);
        // The 3 MB replies come on the real clock: on a loaded machine the client's 10 s time-out
        // would end a download that is merely slow as failed.
        client_.SetTimeOut(testkit::milliseconds());
    }
    void TearDown() override {
        client_.UnInit();
        CBVDBUrlComposer::SetServerHosts(saved_);
        std::filesystem::remove_all(folder_);
    }

    CBVDBMission Mission() const {
        CBVDBMission m;
        m.type = 8;
        m.fileName = "mingdu";
        m.url = url_;
        return m;
    }
    CVString Folder() const { return CVString((folder_.string() + "/").c_str()); }

    // The observer is attached before Start and detached before the local download is destroyed; a
    // failed Start gives Failed without waiting.
    MissionDownload::Outcome DownloadHere() {
        MissionDownload download(Mission(), Folder());
        client_.AttachHttpEventObserver(&download);
        const bool started = download.Start(client_);
        const MissionDownload::Outcome outcome = started ? download.Wait() : MissionDownload::Outcome::Failed;
        client_.DetachHttpEventObserver(&download);
        return outcome;
    }

    std::string error_;
    const std::string file_ = cityFile();
    std::unique_ptr<map_server::MapServer> server_;
    _tavin_framework::tagMapServerHosts saved_;
    CVString url_;
    std::filesystem::path folder_;
    _tavin_vi::CVHttpClient client_;
};

}  // namespace

TEST_F(MissionResume, ADownloadKilledHalfwayResumesWithARangeAndEndsWhole) {
    // A downloader process that dies once it holds half the file.
    const std::string url = datatest::Narrow(url_), folder = folder_.string() + "/", half = std::to_string(kFileBytes / 2);
    // The child gets the URL, the folder with its trailing slash, the file name and the byte
    // count, 1572864, after which it dies.
    const char* argv[] = {MISSION_CHILD, url.c_str(), folder.c_str(), "mingdu", half.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, MISSION_CHILD, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only death by SIGKILL counts; a normal exit or another signal fails the test before the
    // partial file is read.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

    CBVDBMission partial = Mission();
    // GetPartialSize returns 1 and sets received to the length of mingdu.dat_seg, which must lie
    // between half the file and one byte short of all of it.
    ASSERT_EQ(partial.GetPartialSize(Folder()), 1);
    const uint32_t held = partial.received;
    ASSERT_GE(held, kFileBytes / 2);
    ASSERT_LT(held, kFileBytes);
    EXPECT_EQ(readFile(folder_ / "mingdu.dat_seg"), file_.substr(0, held));

    // Cleared so the single request counted below is the resumed one, not the child's.
    server_->clearReceivedRequests();
    ASSERT_EQ(DownloadHere(), MissionDownload::Outcome::Finished);
    const auto requests = server_->receivedRequests();
    ASSERT_EQ(requests.size(), 1u);
    // An open-ended range from the held length, e.g. held 1572864 gives bytes=1572864-.
    EXPECT_EQ(requests[0].headers.at("range"), "bytes=" + std::to_string(held) + "-");
    EXPECT_EQ(requests[0].params.at("qt"), "vCity");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "mingdu.dat_seg"));
    EXPECT_TRUE(readFile(folder_ / "mingdu.dat_svc") == file_);
}

TEST_F(MissionResume, RepliesThatDoNotContinueThePartialFileNeverExtendIt) {
    const std::string total = std::to_string(kFileBytes);
    struct Case {
        const char* name;
        int status;
        const char* contentRange;  // nullptr: none
        size_t from;               // first byte of the file sent
        MissionDownload::Outcome outcome;
    };
    const Case cases[] = {
        {"200 with the whole file and a range header", 200, "bytes 0-3145727/", 0, MissionDownload::Outcome::Finished},
        {"206 from the first byte", 206, "bytes 0-3145727/", 0, MissionDownload::Outcome::Finished},
        {"206 from elsewhere", 206, "bytes 500-3145727/", 500, MissionDownload::Outcome::Refused},
        // Without a range header the client itself reports ranges unsupported (1008).
        {"200 without a range header", 200, nullptr, 0, MissionDownload::Outcome::Failed},
    };
    const std::string held(1000, 'x');  // not the file's first bytes: appending would show
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The partial file is rewritten and the finished file removed on each pass, so every case
        // starts from the same 1000 bytes.
        std::ofstream(folder_ / "mingdu.dat_seg", std::ios::binary | std::ios::trunc) << held;
        std::filesystem::remove(folder_ / "mingdu.dat_svc");
        // The handler captures c by reference and is replaced on each pass; ignoreRanges makes the
        // body start at c.from whatever range was asked.
        server_->setHandler("vCity", [&](const map_server::ReceivedRequest&) {
            map_server::Reply reply{c.status, "application/octet-stream", file_.substr(c.from)};
            reply.ignoreRanges = true;
            // The total completes the header, e.g. bytes 500-3145727/3145728.
            if (c.contentRange) reply.headers.push_back({"Content-Range", c.contentRange + total});
            return std::optional<map_server::Reply>(reply);
        });
        EXPECT_EQ(DownloadHere(), c.outcome);
        // Every case asks from byte 1000, the held length, so only the reply's status and range
        // decide the outcome.
        EXPECT_EQ(server_->receivedRequests().back().headers.at("range"), "bytes=1000-");
        if (c.outcome == MissionDownload::Outcome::Finished) {
            EXPECT_TRUE(readFile(folder_ / "mingdu.dat_svc") == file_);
        } else {
            // A refused or failed reply leaves the 1000 bytes as they were and installs nothing.
            EXPECT_EQ(readFile(folder_ / "mingdu.dat_seg"), held);
            EXPECT_FALSE(std::filesystem::exists(folder_ / "mingdu.dat_svc"));
        }
    }
}

#endif
