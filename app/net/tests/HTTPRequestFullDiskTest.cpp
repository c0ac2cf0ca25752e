// Requests that write files on a full disk, a small file system of the test's own filled up: a
// download the disk cannot take whole fails with the write's error and leaves the file it was
// to replace as it was, whether its temporary files are on that disk or elsewhere and whether
// it is inflated on the way or at the end; a body that its file on the disk did not take whole
// is not sent cut short. Once there is room again the same request stores what it was given.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <foundation/Files.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"
#include "TempDir.h"

namespace net {
namespace full_disk {

using foundation::Files;
using testkit::FullDiskWriter;
using testsupport::RequestHarness;
using testsupport::ScriptedServer;

// A round's body: random bytes, which gzip does not shrink below what the disk could take, and
// more of them each round, so that even the room of the file it replaces is not enough.
const std::string& bodyOf(int round) {
    static const std::vector<std::string> bodies = [] {
        std::vector<std::string> made;
        for (int r = 0; r < 10; ++r) {
            std::mt19937 random(uint32_t(r + 1));
            std::string body(size_t(128 + 64 * r) << 10, '\0');
            for (char& byte : body) byte = char(random());
            made.push_back(std::move(body));
        }
        return made;
    }();
    return bodies.at(size_t(round));
}

// Sends round N's body for "/plain/N" and "/gzip/N" (gzip-encoded), and keeps what comes to
// "/upload".
class Server {
public:
    std::string url(const std::string& path) const { return scripted_.url(path); }
    // The body of the last request to "/upload", as the server got it; none before the first.
    std::optional<std::string> lastPosted() const {
        const auto requests = scripted_.requests();
        if (requests.empty()) return std::nullopt;
        return requests.back().body;
    }

private:
    ScriptedServer scripted_{[this](testsupport::Peer& peer) {
        while (const auto request = peer.readRequest()) {
            if (request->target == "/upload") {   // a body cut to nothing goes as a GET
                scripted_.record(*request);
                peer.send(testsupport::response(200, "ok"));
                continue;
            }
            const int round = std::stoi(request->target.substr(request->target.rfind('/') + 1));
            if (request->target.starts_with("/gzip/"))
                peer.send(testsupport::response(200, testsupport::gzip(bodyOf(round)), {"Content-Encoding: gzip"}));
            else
                peer.send(testsupport::response(200, bodyOf(round)));
        }
    }};
};

// Runs a request to its end: whether it finished well. A failure must be the disk's.
bool runToTheEnd(const std::shared_ptr<HTTPRequest>& request, RequestHarness& harness) {
    if (!harness.run(request)) {
        ADD_FAILURE() << "the request did not end";
        return false;
    }
    const auto& error = request->error();
    if (!error) return harness.recorder->finished == 1;
    const bool theDisks = error->underlying && error->underlying->code == ENOSPC;
    EXPECT_TRUE(theDisks) << "failed with another error than the full disk's: " << error->description;
    return false;
}

struct Download {
    const char* name;
    bool temporaryOnTheDisk;   // else in the system's temp folder, on another file system
    bool gzip;
    bool inflateAtTheEnd;
};

// Round N's body downloaded into the file "download" of a folder on the disk.
class DownloadWriter : public FullDiskWriter {
public:
    DownloadWriter(const Server& server, std::string folder, Download how)
        : server_(server), folder_(std::move(folder)), how_(how) {}

    bool write(int round) override {
        RequestHarness harness;
        auto request = harness.make(server_.url((how_.gzip ? "/gzip/" : "/plain/") + std::to_string(round)));
        request->setDownloadDestinationPath(folder_ + "/download");
        const std::string partial = how_.temporaryOnTheDisk ? folder_ + "/.partial" : (elsewhere_ / "partial").string();
        request->setTemporaryFileDownloadPath(partial);
        request->setShouldWaitToInflateCompressedResponses(how_.inflateAtTheEnd);
        const bool stored = runToTheEnd(request, harness);
        EXPECT_FALSE(Files::exists(partial)) << "round " << round << " left its temporary file";
        return stored;
    }
    bool retry(int round) override { return write(round); }
    int stored() override { return roundHolding(Files::readFile(folder_ + "/download"), bodyOf); }

private:
    const Server& server_;
    std::string folder_;
    Download how_;
    TempDir elsewhere_;   // on another file system than the disk
};

// Round N's body posted from a body file on the disk; what the server got is what is stored.
class UploadWriter : public FullDiskWriter {
public:
    UploadWriter(const Server& server, std::string folder) : server_(server), folder_(std::move(folder)) {}

    bool write(int round) override {
        RequestHarness harness;
        auto request = harness.make(server_.url("/upload"));
        request->setShouldStreamPostDataFromDisk(true);
        request->setPostBodyFilePath(folder_ + "/body");
        const std::string& body = bodyOf(round);
        request->appendPostData(ByteView(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        const bool sent = runToTheEnd(request, harness);
        EXPECT_FALSE(Files::remove(folder_ + "/body"));   // the caller's file: it takes its room back
        return sent;
    }
    bool retry(int round) override { return write(round); }
    int stored() override { return roundHolding(server_.lastPosted(), bodyOf); }

private:
    const Server& server_;
    std::string folder_;
};

TEST(HTTPRequestFullDisk, FilesAreWrittenWholeOrTheRequestFailsAndLeavesTheOldOne) {
    testsupport::requestClock();   // before the request thread is made
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    std::string unseen;
    HTTPRequest::performOnRequestThread([&] { unseen = disk.showToThisThread(); }, foundation::RunLoop::Wait::UntilDone);
    if (!unseen.empty()) GTEST_SKIP() << "the request thread cannot see the small disk: " << unseen;
    Server server;

    const Download downloads[] = {
        {"temporary file on the disk", true, false, false},
        {"temporary file elsewhere", false, false, false},
        {"inflated on the way", false, true, false},
        {"inflated at the end", false, true, true},
    };
    for (const Download& how : downloads) {
        SCOPED_TRACE(how.name);
        const std::string folder = disk.path() + "/" + how.name;
        ASSERT_FALSE(Files::createDirectories(folder));
        DownloadWriter writer(server, folder, how);
        for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
        EXPECT_EQ(Files::list(folder), std::vector<std::string>{"download"});   // nothing half-made beside it
        ASSERT_FALSE(Files::remove(folder));
    }

    SCOPED_TRACE("a body from a file on the disk");
    UploadWriter writer(server, disk.path());
    for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
}

}  // namespace full_disk
}  // namespace net
