// Fetching documents over HTTP for the XML tree: request shapes, the
// background delivery, and the three outcomes (document, bad document, no answer).
#include "net/xml/XmlTreeHTTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "LoopbackServer.h"
#include "RequestTestSupport.h"

using namespace net;
using namespace testsupport;

namespace {

// A success fills rootName and a failure fills error. onMainThread records the thread the callback
// ran on.
struct Outcome {
    std::string rootName;
    std::string error;
    bool onMainThread = true;
};

// Blocks until one of the two callbacks sets the promise, so the references the lambdas capture
// stay in scope for the whole call.
Outcome fetch(const std::string& url) {
    RequestHarness h;  // the library's main loop, pumped while we wait
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    newXmlTreeWithURL(
        *foundation::Url::parse(url),
        [&](std::unique_ptr<XmlTree> document) {
            promise.set_value({document->rootXMLElement()->name, {}, foundation::RunLoop::isMainThread()});
        },
        [&](std::unique_ptr<XmlTree>, const Error& error) {
            promise.set_value({{}, error.description, foundation::RunLoop::isMainThread()});
        });
    // Polls the future with a zero wait while the main loop keeps turning, so the loop is never
    // starved by a blocking wait.
    pumpUntil(h.main.loop(), [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return future.get();
}

}  // namespace

TEST(XmlTreeHTTP, FetchedDocumentsDecodeOffTheMainThreadAndFailuresSayWhy) {
    LoopbackServer server;
    server.server().Get("/pages.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<pages><page id=\"1\">一</page></pages>", "text/xml");
    });
    server.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/xml"); });
    server.start();

    const Outcome document = fetch(server.url("/pages.xml"));
    EXPECT_EQ(document.rootName, "pages");
    // The document is parsed and handed over away from the main thread.
    EXPECT_FALSE(document.onMainThread);

    // An empty body produces an error, not an empty document.
    const Outcome empty = fetch(server.url("/empty"));
    EXPECT_TRUE(empty.rootName.empty());
    EXPECT_FALSE(empty.error.empty());

    const Outcome refused = fetch("http://127.0.0.1:9/pages.xml");  // nothing listens on the discard port
    EXPECT_TRUE(refused.rootName.empty());
    EXPECT_FALSE(refused.error.empty());
    // The connection failure is also reported off the main thread.
    EXPECT_FALSE(refused.onMainThread);
}

TEST(XmlTreeHTTP, PostBodyIsAnEscapedFormAndAnyStatusIsAnAnswer) {
    LoopbackServer server;
    std::mutex seenLock;  // the server writes from its own thread
    std::string body, contentType;
    server.server().Post("/search", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(seenLock);
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        res.status = 404;
    });
    server.start();

    RequestHarness h;
    auto request = xmltreePostRequestWithURL(*foundation::Url::parse(server.url("/search")),
                                             {{"q", "a&b=c"}, {"name", "张 三"}});
    std::promise<int> status;
    auto future = status.get_future();
    // A -1 marks the failure callback, so it cannot be mistaken for any HTTP status.
    xmltreeAsyncRequest(
        request, [&](const Bytes&, const HTTPRequest& response) { status.set_value(response.responseStatusCode()); },
        [&](const Bytes&, const Error&) { status.set_value(-1); });
    pumpUntil(h.main.loop(), [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // A 404 still arrives through the success callback, carrying the status code.
    EXPECT_EQ(future.get(), 404);
    // The handler ran before the reply was sent, so its writes are done by now. The lock still
    // orders the read after them.
    std::lock_guard lock(seenLock);
    // The pairs were given as q then name but come out as name then q, so fields are ordered by
    // key. The & and = inside a value become %26 and %3D, and a space becomes %20, not +.
    EXPECT_EQ(body, "name=%E5%BC%A0%20%E4%B8%89&q=a%26b%3Dc");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
}
