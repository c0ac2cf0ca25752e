// Bodies both ways: gzip, files, resume, cookies, progress, and the bounds
// on what is kept in memory.
#include <gtest/gtest.h>

#include <foundation/Files.h>
#include <http/StreamError.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <foundation/Sanitizers.h>

#include "LoopbackServer.h"
#include "PackedZeros.h"
#include "formats/InflateBound.h"
#include "formats/PeakMemory.h"
#include "RequestTestSupport.h"
#include "ScriptedServer.h"
#include "net/codec/DataDecompressor.h"
#include "net/service/JsonRequest.h"

using namespace net;
using namespace testsupport;

namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (foundation::Files::temporaryName() + name)).string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A download progress bar: keeps the last fraction it was given.
struct ProgressIndicator : ProgressDelegate {
    explicit ProgressIndicator(float& shown) : shown_(shown) {}
    void setProgress(float fraction) override { shown_ = fraction; }
    float& shown_;
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

}  // namespace

TEST(HTTPRequestBody, GzipAnswersAreInflatedWaitingOrOnTheFly) {
    const std::string text = pattern(200000);
    std::string spoiled = gzip(pattern(50000));
    for (size_t i = 20; i < 60; ++i) spoiled[i] = static_cast<char>(spoiled[i] ^ 0x5a);
    ScriptedServer server([&](Peer& peer) {
        auto r = peer.readRequest();
        if (!r) return;
        server.record(*r);
        const std::string& body = r->target == "/spoiled" ? spoiled : gzip(text);
        peer.send(response(200, body, {"Content-Encoding: gzip", "Content-Type: text/plain; charset=utf-8"}));
    });
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waiting" : "on the fly");
        RequestHarness h;
        auto r = h.make(server.url("/z"));
        r->setShouldWaitToInflateCompressedResponses(wait);
        ASSERT_TRUE(h.run(r));
        EXPECT_TRUE(r->isResponseCompressed());
        EXPECT_EQ(r->responseEncoding(), "UTF-8");
        auto body = r->responseData();
        ASSERT_TRUE(body);
        EXPECT_EQ(std::string(body->begin(), body->end()), text);

        // A body that does not inflate fails on the fly, and gives no data when it waited.
        h.recorder->finished = 0;
        auto bad = h.make(server.url("/spoiled"));
        bad->setShouldWaitToInflateCompressedResponses(wait);
        ASSERT_TRUE(h.run(bad));
        if (wait) {
            EXPECT_EQ(h.recorder->finished, 1);
            EXPECT_FALSE(bad->responseData());
        } else {
            EXPECT_EQ(h.recorder->failed, 1);
            ASSERT_TRUE(bad->error());
            EXPECT_EQ(bad->error()->code, 11);
            EXPECT_EQ(bad->error()->domain, "HTTPRequestErrorDomain");
        }
    }
    EXPECT_EQ(server.requests().at(0).header("accept-encoding"), "gzip");
}

TEST(HTTPRequestBody, CutGzipBodyFails) {
    const std::string packed = gzip(pattern(50000));
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        std::string answer = response(200, packed, {"Content-Encoding: gzip"});
        peer.send(answer.substr(0, answer.size() - packed.size() / 2));
        peer.close();
    });
    RequestHarness h;
    auto r = h.make(server.url("/cut"));
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(h.recorder->failed, 1);
    EXPECT_EQ(r->error()->code, 1);
}

TEST(HTTPRequestBody, HugeHeadFailsAsAConnectionFailure) {
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        peer.send("HTTP/1.1 200 OK\r\nX-Filler: " + std::string(300 * 1024, 'f') + "\r\nContent-Length: 0\r\n\r\n");
    });
    RequestHarness h;
    auto r = h.make(server.url("/big-head"));
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(r->error()->code, 1);
}

TEST(HTTPRequestBody, RequestBodyCanGoGzippedAndFromAFile) {
    LoopbackServer server;
    server.server().Post("/up", [](const httplib::Request& req, httplib::Response& res) {
        // The server inflates a gzip body itself before the handler sees it.
        const std::string& body = req.body;
        res.set_content(req.method + ":" + std::to_string(body.size()) + ":" + body.substr(0, 8), "text/plain");
    });
    server.start();
    const std::string content = pattern(600000);
    const std::string file = tempPath(".body");
    writeFile(file, content);
    struct Case {
        const char* what;
        bool fromDisk;
        bool gzipped;
    };
    for (const Case c : {Case{"memory", false, false}, Case{"memory gzip", false, true}, Case{"disk", true, false}, Case{"disk gzip", true, true}}) {
        SCOPED_TRACE(c.what);
        RequestHarness h;
        auto r = h.make(server.url("/up"));
        r->setShouldStreamPostDataFromDisk(c.fromDisk);
        r->setShouldCompressRequestBody(c.gzipped);
        r->appendPostDataFromFile(file);
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->responseString(), "POST:600000:" + content.substr(0, 8));
        EXPECT_EQ(r->totalBytesSent(), r->postLength());
        // A body file the request made itself is gone afterwards.
        if (c.fromDisk) {
            EXPECT_FALSE(std::filesystem::exists(r->postBodyFilePath()));
        }
    }
    std::filesystem::remove(file);
}

TEST(HTTPRequestBody, DownloadGoesToTheDestinationFile) {
    const std::string body = pattern(300000);
    LoopbackServer server;
    server.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
    server.start();
    RequestHarness h;
    const std::string destination = tempPath(".dl");
    writeFile(destination, "old contents");
    auto r = h.make(server.url("/file"));
    r->setDownloadDestinationPath(destination);
    uint64_t received = 0, total = 0;
    r->setBytesReceivedBlock([&](uint64_t amount, uint64_t t) {
        received += amount;
        total = t;
    });
    ASSERT_TRUE(h.run(r));
    pumpUntil(h.main.loop(), [&] { return received == body.size(); });   // queued progress arrives
    EXPECT_EQ(readFile(destination), body);
    EXPECT_TRUE(r->temporaryFileDownloadPath().empty());
    EXPECT_EQ(received, body.size());
    EXPECT_EQ(total, body.size());
    std::filesystem::remove(destination);
}

// The destination is replaced by the whole new file, never rewritten where it lies, whatever the
// body: a link to the old file (a reader that has it open) keeps the old contents.
TEST(HTTPRequestBody, EveryDownloadReplacesItsDestinationWhole) {
    const std::string body = pattern(5000);
    ScriptedServer server([&](Peer& peer) {
        while (const auto r = peer.readRequest()) peer.send(response(200, r->target == "/empty" ? "" : body));
    });
    struct Case {
        const char* what;
        const char* path;
        bool temporaryOfTheCaller;
        std::string expected;
    };
    const Case cases[] = {
        {"a body", "/full", false, body},
        {"an empty body", "/empty", false, ""},
        {"an empty body, the temporary file named by the caller", "/empty", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestHarness h;
        const std::string destination = tempPath(".dl");
        const std::string oldCopy = destination + ".old";
        writeFile(destination, "old contents");
        std::filesystem::create_hard_link(destination, oldCopy);
        auto r = h.make(server.url(c.path));
        r->setDownloadDestinationPath(destination);
        if (c.temporaryOfTheCaller) r->setTemporaryFileDownloadPath(tempPath(".partial"));
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(h.recorder->finished, 1);
        EXPECT_FALSE(r->error()) << r->error()->description;
        EXPECT_EQ(readFile(destination), c.expected);
        EXPECT_EQ(readFile(oldCopy), "old contents");
        std::filesystem::remove(destination);
        std::filesystem::remove(oldCopy);
    }
}

TEST(HTTPRequestBody, FileTroubleFailsWithTheFileCode) {
    LoopbackServer server;
    server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("payload", "text/plain"); });
    server.server().Post("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("payload", "text/plain"); });
    server.start();
    const std::string missing = tempPath(".missing");
    const std::string unreachable = tempPath(".no-such-folder") + "/out";
    const std::string unreadable = std::filesystem::temp_directory_path().string();   // a folder reads as no file
    struct Case {
        const char* what;
        std::function<void(HTTPRequest&)> setUp;
        std::string message;
    };
    const Case cases[] = {
        {"body file that is not there",
         [&](HTTPRequest& r) {
             r.setShouldStreamPostDataFromDisk(true);
             r.setPostBodyFilePath(missing);
         },
         "Failed to get attributes for file at path '" + missing + "'"},
        // A body is not sent without the part its file could not give.
        {"body part from a file that is not there", [&](HTTPRequest& r) { r.appendPostDataFromFile(missing); },
         "Failed to read file at path '" + missing + "'"},
        {"body part from a file that cannot be read",
         [&](HTTPRequest& r) {
             r.setShouldStreamPostDataFromDisk(true);
             r.appendPostDataFromFile(unreadable);
         },
         "Failed to read file at path '" + unreadable + "'"},
        {"destination that cannot be written",
         [&](HTTPRequest& r) {
             r.setAllowCompressedResponse(false);   // a plain body is moved, not inflated, into place
             r.setDownloadDestinationPath(unreachable);
         },
         "Failed to move file from '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RequestHarness h;
        auto r = h.make(server.url("/file"));
        c.setUp(*r);
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(h.recorder->failed, 1);
        EXPECT_EQ(h.recorder->finished, 0);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, 8);
        EXPECT_EQ(r->error()->description.substr(0, c.message.size()), c.message);
        EXPECT_TRUE(r->error()->underlying);
        if (!r->temporaryFileDownloadPath().empty()) std::filesystem::remove(r->temporaryFileDownloadPath());
    }
}

TEST(HTTPRequestBody, DataPiecesGoToTheBlockInsteadOfTheBody) {
    const std::string body = pattern(300000);
    LoopbackServer server;
    server.server().Get("/pieces", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
    server.start();
    RequestHarness h;
    auto r = h.make(server.url("/pieces"));
    std::string collected;
    int pieces = 0;
    bool allOnMain = true;
    r->setDataReceivedBlock([&](ByteView bytes) {
        collected.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ++pieces;
        allOnMain = allOnMain && foundation::RunLoop::isMainThread();
    });
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(collected, body);
    EXPECT_GT(pieces, 1);
    EXPECT_TRUE(allOnMain);
    auto kept = r->responseData();
    EXPECT_TRUE(!kept || kept->empty());
}

TEST(HTTPRequestBody, ResumeWithoutContentRangeRewritesTheFile) {
    const std::string body = pattern(5000);
    struct Case {
        const char* name;
        int status;
        size_t from;   // first byte of the body sent
        const char* contentRange;
        bool resumed;
    };
    const Case cases[] = {
        {"200 without Content-Range", 200, 0, nullptr, false},
        {"206 with Content-Range", 206, 1000, "Content-Range: bytes 1000-4999/5000", true},
        // A range that does not continue the partial file must not be appended to it.
        {"206 from the first byte", 206, 0, "Content-Range: bytes 0-4999/5000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool serverResumes = c.resumed;
        ScriptedServer server([&](Peer& peer) {
            auto r = peer.readRequest();
            if (!r) return;
            server.record(*r);
            if (c.contentRange && r->header("range") == "bytes=1000-")
                peer.send(response(c.status, body.substr(c.from), {c.contentRange}));
            else
                peer.send(response(200, body));
        });
        RequestHarness h;
        const std::string destination = tempPath(".dest");
        const std::string partial = tempPath(".part");
        writeFile(partial, body.substr(0, 1000));
        auto r = h.make(server.url("/big"));
        r->setAllowResumeForFileDownloads(true);
        r->setDownloadDestinationPath(destination);
        r->setTemporaryFileDownloadPath(partial);
        int64_t sizeChange = 0;
        r->setDownloadSizeIncrementedBlock([&](int64_t amount) { sizeChange += amount; });
        ASSERT_TRUE(h.run(r));
        pumpUntil(h.main.loop(), [&] { return sizeChange == 5000; });   // queued size changes arrive
        EXPECT_EQ(server.requests().at(0).header("range"), "bytes=1000-");
        EXPECT_EQ(readFile(destination), body);
        EXPECT_EQ(r->partialDownloadSize(), serverResumes ? 1000u : 0u);
        // The refused resume takes its partial size out of the total again.
        EXPECT_EQ(sizeChange, 5000);
        std::filesystem::remove(destination);
    }
}

// A resume answered 416 "bytes */N": with N the size of the partial file, the file is the whole
// download; otherwise the partial file stays for another try and the request fails. The short
// page of the 416 never reaches the file.
TEST(HTTPRequestBody, RefusedResumeKeepsThePartialFile) {
    const std::string body = pattern(5000);
    struct Case {
        const char* name;
        size_t onDisk;
        const char* contentRange;
        bool finishes;
    };
    const Case cases[] = {
        {"partial file is the whole resource", 5000, "Content-Range: bytes */5000", true},
        {"resource has another size", 1000, "Content-Range: bytes */7000", false},
        {"no Content-Range", 1000, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](Peer& peer) {
            if (!peer.readRequest()) return;
            std::vector<std::string> headers = {"Content-Type: text/html"};
            if (c.contentRange) headers.emplace_back(c.contentRange);
            peer.send(response(416, "<html>416 Requested Range Not Satisfiable</html>", headers));
        });
        RequestHarness h;
        const std::string destination = tempPath(".dest");
        const std::string partial = tempPath(".part");
        writeFile(partial, body.substr(0, c.onDisk));
        auto r = h.make(server.url("/big"));
        r->setAllowResumeForFileDownloads(true);
        r->setDownloadDestinationPath(destination);
        r->setTemporaryFileDownloadPath(partial);
        float progress = -1;
        auto meter = std::make_shared<ProgressIndicator>(progress);
        r->setDownloadProgressDelegate(meter);
        ASSERT_TRUE(h.run(r));
        pumpUntil(h.main.loop(), [&] { return !c.finishes || progress == 1.0f; });   // queued progress arrives
        EXPECT_EQ(r->responseStatusCode(), 416);
        if (c.finishes) {
            EXPECT_EQ(h.recorder->finished, 1);
            EXPECT_EQ(readFile(destination), body);
            EXPECT_FALSE(std::filesystem::exists(partial));
            EXPECT_FLOAT_EQ(progress, 1.0f);
        } else {
            EXPECT_EQ(h.recorder->failed, 1);
            ASSERT_TRUE(r->error());
            EXPECT_EQ(r->error()->code, 1);
            EXPECT_NE(r->error()->description.find("refused to resume"), std::string::npos) << r->error()->description;
            EXPECT_EQ(readFile(partial), body.substr(0, c.onDisk));
            EXPECT_FALSE(std::filesystem::exists(destination));
        }
        std::filesystem::remove(destination);
        std::filesystem::remove(partial);
    }
}

// A download that times out after part of its body goes on, on the retry, from the last byte
// the file holds: more than a write buffer has arrived, so the file must be closed before it is
// measured, and the retried answer appended.
TEST(HTTPRequestBody, TimedOutDownloadResumesWhereItsFileEnds) {
    const std::string body = pattern(100000);
    const size_t firstPart = 70000;
    ScriptedServer server([&](Peer& peer) {
        auto r = peer.readRequest();
        if (!r) return;
        server.record(*r);
        if (peer.connectionNumber == 1) {
            peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body.substr(0, firstPart));
            peer.stayQuiet();
            return;
        }
        const std::string range = r->header("range");
        const size_t from = range.starts_with("bytes=") ? std::stoul(range.substr(6)) : 0;
        peer.send(response(206, body.substr(from),
                           {"Content-Range: bytes " + std::to_string(from) + "-99999/100000"}));
    });
    RequestHarness h;
    const std::string destination = tempPath(".dest");
    auto r = h.make(server.url("/slow"));
    r->setAllowResumeForFileDownloads(true);
    r->setDownloadDestinationPath(destination);
    r->setTimeOutSeconds(10);
    r->setNumberOfTimesToRetryOnTimeout(1);
    uint64_t received = 0;
    r->setBytesReceivedBlock([&](uint64_t amount, uint64_t) { received += amount; });
    r->startAsynchronous();
    // Status ticks report what has been read; wait until it is the whole first part.
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] {
        advanceAndSettle(0.25);
        return received == firstPart;
    }));
    advanceAndSettle(10.0);
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(h.recorder->finished, 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].header("range"), "bytes=70000-");
    EXPECT_EQ(readFile(destination), body);
    std::filesystem::remove(destination);
}

TEST(HTTPRequestBody, CancelledResumableDownloadKeepsItsPartialFile) {
    for (bool resumable : {true, false}) {
        SCOPED_TRACE(resumable ? "resumable" : "not resumable");
        std::atomic<int> sent{0};
        ScriptedServer server([&](Peer& peer) {
            if (!peer.readRequest()) return;
            peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'p'));
            ++sent;
            peer.stayQuiet();
        });
        RequestHarness h;
        const std::string partial = tempPath(".part");
        auto r = h.make(server.url("/partial"));
        r->setAllowResumeForFileDownloads(resumable);
        r->setDownloadDestinationPath(tempPath(".dest"));
        r->setTemporaryFileDownloadPath(partial);
        r->startAsynchronous();
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return sent.load() == 1 && std::filesystem::exists(partial); }));
        r->cancel();
        ASSERT_TRUE(h.waitForEnd());
        EXPECT_EQ(std::filesystem::exists(partial), resumable);
        std::filesystem::remove(partial);
    }
}

TEST(HTTPRequestBody, CookiesOfAnAnswerGoWithTheNextRequest) {
    LoopbackServer server;
    server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content("set", "text/plain");
    });
    server.server().Get("/get", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    RequestHarness h;
    auto set = h.make(server.url("/set"));
    ASSERT_TRUE(h.run(set));
    ASSERT_EQ(set->responseCookies().size(), 1u);
    h.recorder->finished = 0;
    auto get = h.make(server.url("/get"));
    Cookie own;
    own.name = "own";
    own.value = "1";
    own.domain = "127.0.0.1";
    get->requestCookies().push_back(own);
    ASSERT_TRUE(h.run(get));
    EXPECT_EQ(get->responseString(), "own=1; session=abc");
    const auto session = HTTPRequest::sessionCookies();
    EXPECT_TRUE(std::any_of(session.begin(), session.end(), [](const Cookie& c) { return c.name == "session"; }));
    CookieStorage::shared().clear();
}

TEST(HTTPRequestBody, DecimalContentLengthOnly) {
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 010\r\nConnection: close\r\n\r\n0123456789");
        peer.close();
    });
    RequestHarness h;
    auto r = h.make(server.url("/octal-looking"));
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(r->contentLength(), 10u);
    EXPECT_EQ(r->responseString(), "0123456789");
}

TEST(HTTPRequestBody, MemoryBodiesAreBounded) {
    const std::string big = pattern(50000);
    ScriptedServer server([&](Peer& peer) {
        auto r = peer.readRequest();
        if (!r) return;
        if (r->target == "/bomb") peer.send(response(200, gzip(std::string(2000000, 'z')), {"Content-Encoding: gzip"}));
        else peer.send(response(200, big));
    });
    RequestHarness h;
    auto plain = h.make(server.url("/plain"));
    plain->setMaxResponseBytesInMemory(10000);
    ASSERT_TRUE(h.run(plain));
    ASSERT_TRUE(plain->error());
    EXPECT_EQ(plain->error()->code, 1);
    EXPECT_EQ(plain->error()->description, "The response was larger than the 10000 bytes a request keeps in memory");

    h.recorder->failed = 0;
    auto bomb = h.make(server.url("/bomb"));
    bomb->setMaxResponseBytesInMemory(100000);
    ASSERT_TRUE(h.run(bomb));
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_FALSE(bomb->responseData());   // refused when inflated past the bound
}

// A body of announced length is read into a buffer of that length, never past it: the last piece
// read asked for a read's whole room past the body's end, which moved a photo's 131 MB into a
// buffer twice as large on the request thread (a second of a loaded machine's processor, while
// the other connections waited unread) and held both at once. Plain and of an odd length, so the
// last piece is short.
TEST(HTTPRequestBody, ABodyOfAnnouncedLengthStaysInTheBufferItWasGiven) {
    const std::string photo = pattern(3 * 1024 * 1024 + 12345);
    ScriptedServer server([&](Peer& peer) {
        if (peer.readRequest()) peer.send(response(200, photo));
    });
    RequestHarness h;
    auto request = h.make(server.url("/photo.jpg"));
    ASSERT_TRUE(h.run(request));
    const std::optional<std::string> body = request->takeResponseBody();
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == photo) << body->size() << " bytes";
    EXPECT_EQ(body->capacity(), photo.size());
}

// However a reply kept in memory passes the bound, it fails with the one error that says so (the
// footprint map tells "too many places" by it, not a network failure), and as soon as that is
// known: each server sends its part and then keeps silent, so a request that waited for more
// would not end.
TEST(HTTPRequestBody, RepliesPastTheMemoryBoundFailAsTooLargeAsSoonAsItIsKnown) {
    constexpr uint64_t kBound = 100000;
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 4; ++i) chunked += "7530\r\n" + pattern(30000) + "\r\n";
    struct Case {
        const char* name;
        std::string answer;
        bool contentCall;        // a content-server call's request, which inflates as the reply comes
        bool failsOnTheHead;     // before any of the body is read
    };
    const Case cases[] = {
        {"length announced past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + pattern(1000), false,
         true},
        {"chunked past the bound", chunked, false, false},
        {"gzip reply of a content call inflating past the bound",
         response(200, gzip(std::string(20'000'000, 'z')), {"Content-Encoding: gzip"}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](Peer& peer) {
            if (!peer.readRequest()) return;
            peer.send(c.answer);
            peer.stayQuiet();
        });
        RequestHarness h;
        const auto url = foundation::Url::parse(server.url("/reply"));
        std::shared_ptr<HTTPRequest> r = c.contentCall ? std::make_shared<JsonRequest>(url) : HTTPRequest::requestWithURL(url);
        r->setDelegate(h.recorder);
        r->setMaxResponseBytesInMemory(kBound);
        ASSERT_TRUE(h.run(r));
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, 1);
        EXPECT_EQ(r->error()->description, "The response was larger than the 100000 bytes a request keeps in memory");
        ASSERT_TRUE(r->error()->underlying);
        EXPECT_EQ(r->error()->underlying->code, http::network::kResponseTooLarge);
        if (c.failsOnTheHead) {
            EXPECT_EQ(r->totalBytesRead(), 0u);
        }
        EXPECT_FALSE(r->responseData());
    }
}

TEST(HTTPRequestBody, GzipBodiesKeptInMemoryStopAtTheBoundAsTheyInflate) {
    // Each piece of a gzip body was inflated whole before the bound was looked at: 16 KB read of
    // a body of zeros became 16 MB, and a body inflated when asked for went in pieces of 64 KB,
    // each up to 64 MB. Inflated as it comes or when asked for, the body stops at the bound,
    // and the request holds little more meanwhile.
    const std::string bomb = gzip(std::string(20'000'000, 'z'));
    ScriptedServer server([&](Peer& peer) {
        if (peer.readRequest()) peer.send(response(200, bomb, {"Content-Encoding: gzip"}));
    });
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waiting" : "on the fly");
        RequestHarness h;
        auto r = h.make(server.url("/bomb"));
        r->setMaxResponseBytesInMemory(100000);
        r->setShouldWaitToInflateCompressedResponses(wait);
        const auto peak = formats::testing::peakBytesDuring([&] {
            ASSERT_TRUE(h.run(r));
            if (wait) {
                EXPECT_FALSE(r->responseData());
            }
        });
        EXPECT_LT(peak.value_or(0), size_t(4) << 20);
        if (wait) continue;
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->description, "The response was larger than the 100000 bytes a request keeps in memory");
    }
}

// A content call's reply that inflates past the program's bound on a body: each piece of it was
// inflated into a buffer of its own and then added onto the body, which moved as it grew, so the
// request held a piece and two bodies at once (472 MB for a bound of 256 MB). Inflated straight
// onto the body, it holds no more than the bound and what the body leaves behind as it moves.
// Not in the thread checker's build: its shadow of a quarter of a gigabyte is more than it can
// afford, and a case skipped there would hide the program's passes.
#if !defined(MIRAVEL_THREAD_CHECKED)
TEST(HTTPRequestBody, AContentCallsGzipReplyPastItsBoundHoldsLittleMoreThanTheBound) {
    constexpr uint64_t kBound = formats::kMostInflatedBytes;
    const Bytes packed = zlibOfZeros((kBound >> 20) + 16);
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        peer.send(response(200, std::string(packed.begin(), packed.end()), {"Content-Encoding: gzip"}));
        peer.stayQuiet();
    });
    RequestHarness h;
    auto r = std::make_shared<JsonRequest>(foundation::Url::parse(server.url("/reply")));
    r->setDelegate(h.recorder);
    r->setMaxResponseBytesInMemory(kBound);
    const auto peak = formats::testing::peakBytesDuring([&] { ASSERT_TRUE(h.run(r)); });
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->description,
              "The response was larger than the " + std::to_string(kBound) + " bytes a request keeps in memory");
    if (peak) {
        EXPECT_LE(*peak, kBound + (uint64_t(64) << 20));
    }
}
#endif
