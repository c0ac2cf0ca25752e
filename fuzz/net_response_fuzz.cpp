// The request library's reading of an answer, end to end over loopback: the head (status,
// repeated fields folded, length, keep-alive, charset, cookies), the target of a redirect, the
// body as a caller takes it (inflated, decoded) and the XML document a tree fetch makes of it.
// A small server on 127.0.0.1 answers every connection with the input and closes it. The
// delegate takes over redirects and refuses them, so a target read from the input is never
// asked for. An answer must end the request (finished, failed or redirected) in bounded time.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <foundation/MainLoop.h>
#include <foundation/RunLoop.h>

#include "net/request/HTTPRequest.h"
#include "net/xml/XmlTree.h"

namespace {

// Answers each connection, one at a time, with the bytes of the current input.
class AnsweringServer {
public:
    AnsweringServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void setAnswer(std::string bytes) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(bytes);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/a/b.xml?q=1"; }

private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            readHead(fd);
            std::string answer;
            {
                std::lock_guard lock(mutex_);
                answer = answer_;
            }
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    // The request's head (a GET has no body), so that closing does not reset what was sent.
    static void readHead(int fd) {
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, size_t(n));
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

struct Watcher : net::HTTPRequestDelegate {
    bool ended = false;
    void requestFinished(net::HTTPRequest&) override { ended = true; }
    void requestFailed(net::HTTPRequest&) override { ended = true; }
    bool confirmsRedirects() const override { return true; }
    void willRedirectToURL(net::HTTPRequest& request, const foundation::Url& url) override {
        if (url.scheme() != "http" && url.scheme() != "https") std::abort();   // only these are followed
        request.cancel();
        ended = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static foundation::MainLoop* mainLoop = new foundation::MainLoop;
    static AnsweringServer* server = new AnsweringServer;
    server->setAnswer(std::string(reinterpret_cast<const char*>(data), size));

    auto watcher = std::make_shared<Watcher>();
    auto request = net::HTTPRequest::requestWithURL(foundation::Url::parse(server->url()));
    request->setDelegate(watcher);
    request->setUseCookiePersistence(false);
    request->setUseSessionPersistence(false);
    request->setNumberOfTimesToRetryOnTimeout(0);
    request->startAsynchronous();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!watcher->ended) {
        if (std::chrono::steady_clock::now() > giveUp) std::abort();   // an answer that never ends the request
        mainLoop->loop().run(foundation::kDefaultRunLoopMode, 0.01, true);
    }
    request->cancel();

    (void)request->responseString();
    for (const net::Cookie& cookie : request->responseCookies())
        if (cookie.domain != "127.0.0.1") std::abort();
    if (const auto body = request->responseData()) {
        net::XmlTree document;
        net::Error error;
        (void)document.decodeData(*body, &error);
    }
    return 0;
}
