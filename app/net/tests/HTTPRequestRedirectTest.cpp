// Redirects: the limit of five, method changes, resolution of Location, and
// what is carried to another server.
#include <gtest/gtest.h>

#include <foundation/Files.h>

#include <filesystem>
#include <fstream>

#include "LoopbackServer.h"
#include "RequestTestSupport.h"
#include "TestCertificates.h"

using namespace net;
using namespace testsupport;

namespace {

// /hop/N redirects to /hop/N+1 with `status` until N reaches `last`, which answers 200.
void addHops(httplib::Server& s, int last, int status = 302) {
    // The capture group is the hop number. For example, with last = 6, /hop/1 goes 1→2→3→4→5→6
    // (five redirects) and answers "arrived 6", while /hop/0 needs six redirects.
    s.Get(R"(/hop/(\d+))", [last, status](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (n >= last) {
            res.set_content("arrived " + std::to_string(n), "text/plain");
            return;
        }
        res.status = status;
        res.set_header("Location", "/hop/" + std::to_string(n + 1));
    });
}

// Where a request starts and what the server it ends at says.
struct PathAndAnswer {
    const char* path;
    const char* want;
};

// Joins the method, the body and the Authorization header. Missing parts are empty, so a GET with
// no body and no credentials echoes "GET  auth=", with two spaces.
std::string echo(const httplib::Request& req) {
    return req.method + " " + req.body + " auth=" + req.get_header_value("Authorization");
}

}  // namespace

// Checked with a status that can change the method (302) and one that keeps it (308), so the limit
// holds either way.
TEST(HTTPRequestRedirect, FiveRedirectsAreFollowedAndTheSixthFails) {
    for (int status : {302, 308}) {
        SCOPED_TRACE(status);
        RequestHarness h;
        LoopbackServer server;
        addHops(server.server(), 6, status);
        server.start();
        auto five = h.make(server.url("/hop/1"));
        ASSERT_TRUE(h.run(five));
        EXPECT_EQ(h.recorder->finished, 1);
        EXPECT_EQ(five->responseString(), "arrived 6");
        EXPECT_EQ(five->redirectCount(), 5);
        // originalURL keeps where the request started, while url moves to the last address it
        // reached.
        EXPECT_EQ(five->originalURL()->text(), server.url("/hop/1"));
        EXPECT_EQ(five->url()->text(), server.url("/hop/6"));

        // The harness and its recorder are shared by both requests, so the count from the first
        // run is cleared.
        h.recorder->finished = 0;
        // Starting at /hop/0 needs one redirect more than the five allowed, so the request fails
        // with code 9 instead of delivering the last 302.
        auto six = h.make(server.url("/hop/0"));
        ASSERT_TRUE(h.run(six));
        EXPECT_EQ(h.recorder->failed, 1);
        ASSERT_TRUE(six->error());
        EXPECT_EQ(six->error()->code, 9);
        EXPECT_EQ(six->error()->description, "The request failed because it redirected too many times");
    }
}

TEST(HTTPRequestRedirect, MethodFollowsTheStatus) {
    struct Case {
        int status;
        bool rfc2616;
        bool bodyOnDisk;
        const char* want;
    };
    // 301 and 302 turn a POST into a GET without a body unless RFC 2616 behaviour is set. 303
    // always gives a GET. 307 and 308 keep the POST and its body, even when the body is streamed
    // from a file.
    const Case cases[] = {
        {302, false, false, "GET  auth="},
        {302, false, true, "GET  auth="},
        {302, true, false, "POST a=1 auth="},
        {303, true, false, "GET  auth="},
        {307, false, false, "POST a=1 auth="},
        {307, false, true, "POST a=1 auth="},
        {308, false, false, "POST a=1 auth="},
        {308, false, true, "POST a=1 auth="},
        {301, false, false, "GET  auth="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.rfc2616 ? " rfc2616" : "") + (c.bodyOnDisk ? " body on disk" : ""));
        RequestHarness h;
        LoopbackServer server;
        // The handler captures `c` by reference. That is fine here, because the server is built
        // and destroyed within the same loop iteration.
        server.server().Post("/from", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_header("Location", "/to");
        });
        server.server().Get("/to", [](const httplib::Request& req, httplib::Response& res) { res.set_content(echo(req), "text/plain"); });
        server.server().Post("/to", [](const httplib::Request& req, httplib::Response& res) { res.set_content(echo(req), "text/plain"); });
        server.start();
        auto r = h.make(server.url("/from"));
        r->setShouldStreamPostDataFromDisk(c.bodyOnDisk);
        r->appendPostData(bytesOf("a=1"));
        // The body file's path is read before the run, because it is checked afterwards to confirm
        // the request removed the file.
        const std::string bodyFile = r->postBodyFilePath();
        r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->responseString(), c.want);
        // Exactly one redirect is reported in every case.
        EXPECT_EQ(h.recorder->redirected, 1);
        if (c.bodyOnDisk) {
            EXPECT_FALSE(std::filesystem::exists(bodyFile)) << "the body file the request made is gone at the end";
        }
    }
}

// A 302 with no Location, or one naming a scheme other than HTTP, is delivered as the final answer
// with no redirect counted.
TEST(HTTPRequestRedirect, WithoutLocationOrToAnotherSchemeTheAnswerStands) {
    RequestHarness h;
    LoopbackServer server;
    server.server().Get("/bare", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
    server.server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "ftp://127.0.0.1/etc/passwd");
    });
    server.start();
    for (const char* path : {"/bare", "/ftp"}) {
        SCOPED_TRACE(path);
        // One harness serves both paths, so the finished count is cleared for each.
        h.recorder->finished = 0;
        auto r = h.make(server.url(path));
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(h.recorder->finished, 1);
        EXPECT_EQ(r->responseStatusCode(), 302);
        EXPECT_EQ(r->redirectCount(), 0);
    }
}

// A redirect that turns the request into a plain GET keeps only "User-Agent" and "Accept" of the
// caller's headers, so a caller's "Range" goes; one that keeps the method keeps them all. A
// resumed download asks for its range again at the new address all the same.
TEST(HTTPRequestRedirect, CallerHeadersGoOnlyWhereTheMethodIsKept) {
    const std::string body = "0123456789abcdefghij";
    LoopbackServer server;
    // httplib serves Range requests on set_content by itself. "bytes=10-" of this 20-byte body
    // answers 206 with its last ten bytes.
    server.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
    // /moved/N answers with status N and sends the request to /file.
    server.server().Get(R"(/moved/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_header("Location", "/file");
    });
    server.start();
    struct Case {
        int status;
        int wantStatus;
        const char* want;
    };
    // For 302 the Range header is dropped, so the answer is 200 with all 20 bytes. 307 and 308
    // keep it and get 206 with "abcdefghij".
    for (const Case c : {Case{302, 200, "0123456789abcdefghij"}, Case{307, 206, "abcdefghij"}, Case{308, 206, "abcdefghij"}}) {
        SCOPED_TRACE(c.status);
        RequestHarness h;
        auto r = h.make(server.url("/moved/" + std::to_string(c.status)));
        r->addRequestHeader("Range", "bytes=10-");
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->redirectCount(), 1);
        EXPECT_EQ(r->responseStatusCode(), c.wantStatus);
        EXPECT_EQ(r->responseString(), c.want);
    }

    RequestHarness h;
    // The partial file gets a unique name in the temporary directory, so runs do not collide.
    const std::string partial = (std::filesystem::temp_directory_path() / (foundation::Files::temporaryName() + ".part")).string();
    const std::string destination = partial + ".whole";
    // Ten bytes are already on disk. After the 302 the request must ask /file for "bytes=10-"
    // again, even though the caller's headers were dropped.
    std::ofstream(partial, std::ios::binary) << body.substr(0, 10);
    auto resumed = h.make(server.url("/moved/302"));
    resumed->setAllowCompressedResponse(false);   // the partial file holds plain bytes
    resumed->setAllowResumeForFileDownloads(true);
    resumed->setTemporaryFileDownloadPath(partial);
    resumed->setDownloadDestinationPath(destination);
    // The answer is 206 only if the range reached /file. The destination then holds the ten old
    // bytes plus the ten new ones.
    ASSERT_TRUE(h.run(resumed));
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_EQ(resumed->responseStatusCode(), 206);
    std::ifstream in(destination, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
    std::filesystem::remove(destination);
}

// A 307 keeps the POST, the body and the Authorization header on the same server. When the
// redirect goes to another port, the POST and body are kept but Authorization is dropped.
TEST(HTTPRequestRedirect, CredentialsStayWithTheirServer) {
    RequestHarness h;
    LoopbackServer other;
    other.server().Post("/landing", [](const httplib::Request& req, httplib::Response& res) { res.set_content(echo(req), "text/plain"); });
    other.start();
    LoopbackServer origin;
    origin.server().Post("/same", [](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/landing");
    });
    origin.server().Post("/landing", [](const httplib::Request& req, httplib::Response& res) { res.set_content(echo(req), "text/plain"); });
    // An absolute URL on the other server's port, captured by value for the handler.
    const std::string away = other.url("/landing");
    origin.server().Post("/away", [away](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", away);
    });
    origin.start();

    auto same = h.make(origin.url("/same"));
    same->addRequestHeader("Authorization", "Bearer k");
    same->appendPostData(bytesOf("x"));
    ASSERT_TRUE(h.run(same));
    EXPECT_EQ(same->responseString(), "POST x auth=Bearer k");

    // Both requests share the harness, so the count is cleared between them.
    h.recorder->finished = 0;
    auto cross = h.make(origin.url("/away"));
    cross->addRequestHeader("Authorization", "Bearer k");
    cross->appendPostData(bytesOf("x"));
    ASSERT_TRUE(h.run(cross));
    EXPECT_EQ(cross->responseString(), "POST x auth=");
}

// A cookie set by the origin is sent after a redirect that stays on that host, but not after one
// to a different host name.
TEST(HTTPRequestRedirect, CookiesFollowTheNewAddress) {
    RequestHarness h;
    auto answerWithCookie = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
    };
    LoopbackServer other;
    other.server().Post("/landing", answerWithCookie);
    other.start();
    LoopbackServer origin;
    origin.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=origin-only; Path=/");
        res.set_content("in", "text/plain");
    });
    origin.server().Post("/landing", answerWithCookie);
    origin.server().Post("/same", [](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/landing");
    });
    // The other server under another host name: a cookie of 127.0.0.1 is not its.
    const std::string away = "http://localhost:" + std::to_string(other.port()) + "/landing";
    origin.server().Post("/away", [away](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", away);
    });
    origin.start();
    // Logging in first stores the origin's cookie in the shared cookie store, which every request
    // that follows can read.
    ASSERT_TRUE(h.run(h.make(origin.url("/login"))));
    for (const PathAndAnswer c : {PathAndAnswer{"/same", "cookie=sid=origin-only"}, PathAndAnswer{"/away", "cookie="}}) {
        SCOPED_TRACE(c.path);
        h.recorder->finished = 0;
        auto r = h.make(origin.url(c.path));
        r->appendPostData(bytesOf("x"));
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->redirectCount(), 1);
        EXPECT_EQ(r->responseString(), c.want);
    }
    // The cookie store is shared, so it is cleared to keep this cookie out of later tests.
    CookieStorage::shared().clear();
}

// Over TLS, credentials set on the request are presented after a redirect to the same server but
// not after one to another port. Neither server ever asks for them with a 401, so whatever arrives
// was sent without a challenge.
TEST(HTTPRequestRedirect, PresentedPasswordStaysWithItsServer) {
    RequestHarness h;
    auto certs = TestCertificates::create();
    // An empty path means the test certificates could not be made.
    ASSERT_FALSE(certs.serverCertFile.empty());
    auto answerWithAuthorization = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("auth=" + req.get_header_value("Authorization"), "text/plain");
    };
    LoopbackServer other(certs.serverCertFile, certs.serverKeyFile);
    other.server().Get("/landing", answerWithAuthorization);
    other.start();
    LoopbackServer origin(certs.serverCertFile, certs.serverKeyFile);
    origin.server().Get("/landing", answerWithAuthorization);
    origin.server().Get("/here", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/landing");
    });
    const std::string away = other.url("/landing");
    origin.server().Get("/away", [away](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", away);
    });
    origin.start();
    // The expected value for /here is the Basic header built from the username and password set
    // below. /away must arrive with none.
    for (const PathAndAnswer c : {PathAndAnswer{"/here", "auth=Basic dXNlcjpzZWNyZXQ="}, PathAndAnswer{"/away", "auth="}}) {
        SCOPED_TRACE(c.path);
        h.recorder->finished = 0;
        auto r = h.make(origin.url(c.path));
        r->setValidatesSecureCertificate(false);   // the test authority is not in the system store
        r->setUsername("user");
        r->setPassword("secret");
        r->setAuthenticationScheme("Basic");
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->redirectCount(), 1);
        EXPECT_EQ(r->responseString(), c.want);
    }
    // Deletes the certificate files the test made.
    certs.remove();
}

namespace {
// A recorder that asks to confirm redirects. It only notes the address it was offered and never
// answers, so the request waits until the test does.
struct ConfirmingDelegate : Recorder {
    std::optional<foundation::Url> asked;
    bool confirmsRedirects() const override { return true; }
    void willRedirectToURL(HTTPRequest&, const foundation::Url& url) override { asked = url; }
};
}  // namespace

TEST(HTTPRequestRedirect, ADelegateThatConfirmsChoosesWhereToGo) {
    foundation::MainLoop main;
    requestClock();
    LoopbackServer server;
    // With last = 2, /hop/1 offers a single redirect, to /hop/2.
    addHops(server.server(), 2);
    server.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) { res.set_content("elsewhere", "text/plain"); });
    server.start();
    auto delegate = std::make_shared<ConfirmingDelegate>();
    auto r = HTTPRequest::requestWithURL(foundation::Url::parse(server.url("/hop/1")));
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(main.loop(), [&] { return delegate->asked.has_value(); }));
    EXPECT_EQ(delegate->asked->text(), server.url("/hop/2"));
    // While the delegate has not answered, the request is paused and has not finished.
    EXPECT_FALSE(r->isFinishedRequest());
    // The test sends the request somewhere other than the offered /hop/2, and the body proves it
    // went there.
    r->redirectToURL(foundation::Url::parse(server.url("/elsewhere")));
    ASSERT_TRUE(pumpUntil(main.loop(), [&] { return delegate->done(); }));
    EXPECT_EQ(r->responseString(), "elsewhere");
}

// A delegate may refuse a redirect by cancelling the request it was asked about: the request
// then ends as cancelled, and gives its place in the shared queue to the requests after it.
TEST(HTTPRequestRedirect, ACancelWhileTheDelegateConfirmsEndsTheRequest) {
    foundation::MainLoop main;
    requestClock();
    LoopbackServer server;
    addHops(server.server(), 2);
    server.start();
    std::vector<std::shared_ptr<HTTPRequest>> refused;
    for (int i = 0; i < 6; ++i) {   // more than the shared queue runs at once
        SCOPED_TRACE(i);
        auto delegate = std::make_shared<ConfirmingDelegate>();
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse(server.url("/hop/1")));
        r->setDelegate(delegate);
        r->startAsynchronous();
        ASSERT_TRUE(pumpUntil(main.loop(), [&] { return delegate->asked.has_value(); }));
        // The cancel comes while the request is waiting for the delegate to confirm.
        r->cancel();
        // Both conditions are awaited, so the failure callback and the request's own finished
        // state are checked together.
        ASSERT_TRUE(pumpUntil(main.loop(), [&] { return delegate->done() && r->isFinishedRequest(); }));
        EXPECT_EQ(delegate->failed, 1);
        // 4 is the code the request ends with when cancelled.
        EXPECT_EQ(errorCode(*r), 4);
        // Each refused request is kept alive to the end of the test. If a refused request still
        // held its place, a later iteration would never be asked and its wait would fail.
        refused.push_back(r);
    }
}

// A Location that is not a URL names nowhere to go: the answer stands, and a delegate that
// confirms redirects is not left waiting for a question that never comes.
TEST(HTTPRequestRedirect, ALocationThatIsNotAUrlIsNotFollowed) {
    RequestHarness h;
    LoopbackServer server;
    server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        // The space makes the Location fail to parse as a URL.
        res.set_header("Location", "http://127.0.0.1/a b");
    });
    server.start();
    for (bool confirms : {false, true}) {
        SCOPED_TRACE(confirms);
        // Without a confirming delegate the harness's own recorder receives the callbacks, so the
        // request ends the same way in both cases.
        auto delegate = confirms ? std::make_shared<ConfirmingDelegate>() : nullptr;
        auto r = h.make(server.url("/broken"));
        if (delegate) r->setDelegate(delegate);
        std::shared_ptr<Recorder> recorder = delegate ? delegate : h.recorder;
        r->startAsynchronous();
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return recorder->done(); }));
        EXPECT_EQ(recorder->finished, 1);
        EXPECT_EQ(r->responseStatusCode(), 302);
        if (delegate) {
            // A delegate that confirms is never asked about a Location that could not be parsed.
            EXPECT_FALSE(delegate->asked);
        }
    }
}
