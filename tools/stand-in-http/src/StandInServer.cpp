#include "stand_in/StandInServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "ConnectionThreads.h"
#include "RequestBody.h"
#include "RequestHead.h"
#include "SocketWrite.h"
#include "WholeRequestStream.h"

namespace stand_in {
namespace {

using Clock = std::chrono::steady_clock;

// Runs each job where it is given: the library's accept loop hands a connection over and goes
// back to accepting at once.
class RunAtOnce final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override {}
};

void setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

std::string refusalText(const RefusedHead& refusal) {
    std::string reply = statusLine(refusal.status) + "\r\n";
    if (!refusal.allow.empty()) reply += "Allow: " + refusal.allow + "\r\n";
    return reply + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// Closes a connection whose last answer is sent. What the client has sent and the server not
// read is taken first, so the close does not reset the answer away.
void closeAnswered(int fd) {
    shutdown(fd, SHUT_WR);
    char unread[65536];
    while (recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0) {
    }
    close(fd);
}

// A request read whole: what the library reads, and what it must be told after.
struct WholeRequest {
    std::string bytes;
    std::optional<std::string> longTarget;
    std::optional<std::string> range;
};

// The real target of a request handed on with the stand-in one, with its query read as the
// library reads one. Its path too, unless that alone is long: the library matches routes on the
// path with a recursive regex, which a path of many kilobytes takes past the end of the stack.
void restoreTarget(httplib::Request& request, const std::string& target) {
    request.target = target;
    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    if (path.size() <= kShortTargetLimit) request.path = httplib::detail::decode_url(path, false);
    request.params.clear();
    if (mark != std::string::npos) httplib::detail::parse_query_text(target.substr(mark + 1), request.params);
}

}  // namespace

// The connections of one server: those waiting for a whole request (in one poll loop) and those
// being served (on the serving threads).
class StandInServer::Connections {
public:
    Connections(StandInServer& server, const ServerLimits& limits)
        : server_(server), limits_(limits), serving_(limits.maxServingThreads) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        loop_ = std::thread([this] { run(); });
    }
    ~Connections() { stop(-1); }

    // A new connection, or a kept one back for its next request.
    void add(int fd, std::string unread, size_t served, int waitMs) {
        setBlocking(fd, false);
        {
            std::lock_guard hold(mutex_);
            if (finished_) {
                close(fd);
                return;
            }
            inbox_.push_back(Waiting{fd, std::move(unread), {}, Clock::now() + std::chrono::milliseconds(waitMs), served,
                                     false, std::nullopt, std::nullopt});
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    }

    // Requests that have come whole, those of connections taken meanwhile too, are served; other
    // connections (idle, or with part of a request) are closed. Each reply goes on within the
    // grace (waits cut short), and is cut then.
    // listening: the server's listening socket, whose queue of connections the accept loop
    // empties meanwhile (-1: none).
    void stop(int listening) {
        {
            std::lock_guard hold(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.stopGraceMs);
        changed_.notify_all();
        wakeLoop();
        {
            std::unique_lock hold(mutex_);
            // Until every connection made before has been taken and swept, and its reply sent.
            // The listening queue tells of no change: it is looked at every few milliseconds.
            const auto settled = [&] {
                pollfd queue{listening, POLLIN, 0};
                return swept_ && inbox_.empty() && active_.empty() && (listening < 0 || poll(&queue, 1, 0) == 0);
            };
            while (!settled() && Clock::now() < deadline)
                changed_.wait_until(hold, std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
            finished_ = true;
        }
        wakeLoop();
        if (loop_.joinable()) loop_.join();
        {
            std::unique_lock hold(mutex_);
            // Requests the loop's last sweep handed on are served too.
            changed_.wait_until(hold, deadline, [this] { return active_.empty(); });
            // Replies still under way (a client that does not read) end at their next write.
            for (int fd : active_) shutdown(fd, SHUT_RDWR);
        }
        serving_.shutdown();
        close(wake_);
    }

    bool waitUnlessStopping(int milliseconds) {
        std::unique_lock hold(mutex_);
        return !changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
    }

    bool stopping() {
        std::lock_guard hold(mutex_);
        return stopping_;
    }

private:
    struct Waiting {
        int fd;
        std::string buffer;
        HeadScanner scanner;
        Clock::time_point deadline;
        size_t served;  // requests answered on this connection before
        bool examined = false;
        // Once the head is whole and taken: it, and its body as it comes (buffer then holds
        // only what follows the head).
        std::optional<AcceptedHead> head;
        std::optional<BodyReader> reader;
    };

    void wakeLoop() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    }
    void run();
    // While stopping: reads what the connections have sent, serves the requests that are whole
    // and closes the rest.
    void sweep(std::vector<Waiting>& waiting);
    // Reads what has come; false when the connection is done with here (served or closed).
    bool readFrom(Waiting& waiting);
    // Looks at what was read: false when the connection was handed on or refused.
    bool examine(Waiting& waiting);
    // Takes the head once it is whole: false when it is refused.
    bool takeHead(Waiting& waiting, size_t headEnd);
    // Answers a refused request and closes: the client hears why at once.
    void refuse(int fd, const RefusedHead& refusal);
    void serve(int fd, WholeRequest request, std::string following, size_t served);
    // Runs job on a serving thread, the connection counted as one being answered (a stop waits
    // for it, then cuts it); the job ends with finished(fd). Closes the connection when no
    // thread takes it.
    void runServing(int fd, std::function<void()> job);
    // The connection is answered: whether the server is stopping.
    bool finished(int fd);

    StandInServer& server_;
    const ServerLimits limits_;
    ConnectionThreads serving_;
    int wake_ = -1;
    std::thread loop_;
    std::mutex mutex_;  // guards what follows
    std::vector<Waiting> inbox_;
    std::set<int> active_;
    std::condition_variable changed_;  // stopping_ set, a sweep done, or a request served
    bool stopping_ = false;
    bool swept_ = false;     // the loop has swept since stopping_
    bool finished_ = false;  // the loop ends; connections are closed as they come
};

void StandInServer::Connections::run() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
        bool stopping = false, finished = false;
        {
            std::lock_guard hold(mutex_);
            stopping = stopping_;
            finished = finished_;
            for (Waiting& w : inbox_) waiting.push_back(std::move(w));
            inbox_.clear();
        }
        if (stopping) {
            sweep(waiting);
            {
                std::lock_guard hold(mutex_);
                swept_ = inbox_.empty();
            }
            changed_.notify_all();
            if (finished) break;
            pollfd wake{wake_, POLLIN, 0};
            if (poll(&wake, 1, -1) > 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
            }
            continue;
        }
        // A kept connection may bring its next request along with the last one.
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].examined || examine(waiting[k])) continue;
            waiting.erase(waiting.begin() + long(k--));
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::seconds(60);
        polled.assign(1, pollfd{wake_, POLLIN, 0});
        for (const Waiting& w : waiting) {
            polled.push_back(pollfd{w.fd, POLLIN, 0});
            next = std::min(next, w.deadline);
        }
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        if (poll(polled.data(), polled.size(), int(std::max<long long>(timeout, 0) + 1)) < 0 && errno != EINTR) break;
        if (polled[0].revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
        }
        const Clock::time_point after = Clock::now();
        size_t kept = 0;
        for (size_t k = 0; k < waiting.size(); ++k) {
            Waiting& w = waiting[k];
            bool keep = true;
            if (polled[k + 1].revents) keep = readFrom(w);
            else if (after >= w.deadline) {
                close(w.fd);  // nothing whole in time: an idle or crawling client
                keep = false;
            }
            if (!keep) continue;
            if (kept != k) waiting[kept] = std::move(w);
            ++kept;
        }
        waiting.resize(kept);
    }
    for (const Waiting& w : waiting) close(w.fd);
    std::lock_guard hold(mutex_);
    for (const Waiting& w : inbox_) close(w.fd);
    inbox_.clear();
}

void StandInServer::Connections::sweep(std::vector<Waiting>& waiting) {
    for (Waiting& w : waiting)
        if ((w.examined || examine(w)) && readFrom(w)) close(w.fd);
    waiting.clear();
}

bool StandInServer::Connections::readFrom(Waiting& w) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = recv(w.fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            close(w.fd);
            return false;
        }
        if (n < 0) return true;  // all there is for now
        w.buffer.append(chunk, size_t(n));
        if (!examine(w)) return false;
    }
}

bool StandInServer::Connections::examine(Waiting& w) {
    w.examined = true;
    bool headJustTaken = false;
    if (!w.head) {
        const std::optional<size_t> headEnd = w.scanner.scan(w.buffer);
        // Its client would wait for an answer while the server waits for a CR LF.
        if (w.scanner.foundBareLineFeed()) {
            refuse(w.fd, RefusedHead{400, {}});
            return false;
        }
        if (w.scanner.requestLineLength() > limits_.maxRequestLine) {
            refuse(w.fd, RefusedHead{414, {}});
            return false;
        }
        if (!headEnd && w.buffer.size() <= limits_.maxHeadBytes) return true;
        if (!headEnd || *headEnd > limits_.maxHeadBytes) {
            refuse(w.fd, RefusedHead{431, {}});
            return false;
        }
        if (!takeHead(w, *headEnd)) return false;
        headJustTaken = true;
    }
    size_t at = 0;
    const BodyReader::State state = w.reader->read(w.buffer, at);
    w.buffer.erase(0, at);
    switch (state) {
    case BodyReader::State::Done: {
        WholeRequest request{std::move(w.head->lines), std::move(w.head->longTarget), std::move(w.head->range)};
        if (w.head->framing.kind != BodyFraming::Kind::None)
            request.bytes += "Content-Length: " + std::to_string(w.reader->body().size()) + "\r\n";
        request.bytes.append("\r\n").append(w.reader->body());
        serve(w.fd, std::move(request), std::move(w.buffer), w.served);
        return false;
    }
    case BodyReader::State::Malformed: refuse(w.fd, RefusedHead{400, {}}); return false;
    case BodyReader::State::TooLarge: refuse(w.fd, RefusedHead{413, {}}); return false;
    case BodyReader::State::More: break;
    }
    if (headJustTaken && w.head->expectsContinue) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        send(w.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
}

bool StandInServer::Connections::takeHead(Waiting& w, size_t headEnd) {
    const size_t start = w.scanner.requestLineStart();
    std::variant<AcceptedHead, RefusedHead> checked =
        checkHead(std::string_view(w.buffer).substr(start, headEnd - start), limits_);
    if (const RefusedHead* refusal = std::get_if<RefusedHead>(&checked)) {
        refuse(w.fd, *refusal);
        return false;
    }
    w.head = std::move(std::get<AcceptedHead>(checked));
    w.reader.emplace(w.head->framing, limits_.maxBodyBytes);
    w.buffer.erase(0, headEnd);
    w.deadline = Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs);
    return true;
}

void StandInServer::Connections::refuse(int fd, const RefusedHead& refusal) {
    const std::string reply = refusalText(refusal);
    const size_t sent = sendWithoutWaiting(fd, reply);
    if (sent == reply.size()) return closeAnswered(fd);
    // The socket does not take it all now (it holds an earlier reply the client has not read):
    // the rest goes from a serving thread as the client reads, each wait bounded as a reply's
    // writes are, and the loop goes on meanwhile.
    runServing(fd, [this, fd, rest = reply.substr(sent)] {
        sendWhole(fd, rest, limits_.ioTimeoutMs);
        finished(fd);
        closeAnswered(fd);
    });
}

void StandInServer::Connections::runServing(int fd, std::function<void()> job) {
    {
        std::lock_guard hold(mutex_);
        active_.insert(fd);
    }
    if (serving_.enqueue(std::move(job))) return;
    finished(fd);
    close(fd);
}

bool StandInServer::Connections::finished(int fd) {
    bool stopping = false;
    {
        std::lock_guard hold(mutex_);
        active_.erase(fd);
        stopping = stopping_;
    }
    changed_.notify_all();
    return stopping;
}

void StandInServer::Connections::serve(int fd, WholeRequest request, std::string following, size_t served) {
    runServing(fd, [this, fd, served, request = std::make_shared<WholeRequest>(std::move(request)),
                following = std::make_shared<std::string>(std::move(following))] {
        setBlocking(fd, true);
        WholeRequestStream stream(fd, std::move(request->bytes), limits_.ioTimeoutMs);
        // A stopping server says so: this reply is the connection's last.
        const bool last = served + 1 >= limits_.maxRequestsPerConnection || stopping();
        bool clientClosed = false;
        const bool answered = server_.process_request(stream, last, clientClosed, [&request](httplib::Request& r) {
            if (request->longTarget) restoreTarget(r, *request->longTarget);
            if (request->range) r.set_header("Range", *request->range);
        });
        const bool keep = !finished(fd) && answered && !last && !clientClosed;
        if (!keep) {
            shutdown(fd, SHUT_RDWR);
            close(fd);
            return;
        }
        add(fd, std::move(*following), served + 1, limits_.keepAliveIdleMs);
    });
}

StandInServer::StandInServer(const ServerLimits& limits) : limits_(limits) {
    connections_ = std::make_unique<Connections>(*this, limits);
    new_task_queue = [] { return new RunAtOnce; };
    set_keep_alive_max_count(limits.maxRequestsPerConnection);
    set_keep_alive_timeout(std::max(1, limits.keepAliveIdleMs / 1000));
}

StandInServer::~StandInServer() { stopServing(); }

int StandInServer::bind(const std::string& host, int port, std::string& error) {
    // Address reuse only: the library's default also shares ports, which would let a second
    // server start on a port already in use.
    set_socket_options([this](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_ = socket;
    });
    int bound = 0;
    if (port == 0) bound = bind_to_any_port(host);
    else if (bind_to_port(host, port)) bound = port;
    if (bound <= 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return 0;
    }
    // The library listens with a queue of five: a burst of connections overflows it, and each
    // one refused waits a second for the kernel to try again.
    if (listening_ >= 0) ::listen(listening_, SOMAXCONN);
    return bound;
}

void StandInServer::startServing() {
    listener_ = std::thread([this] {
        listen_after_bind();
        listenEnded_ = true;
    });
    // stopServing() must not come before the loop runs: the library would ignore it.
    while (!is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StandInServer::stopServing() {
    // The connections first: the library ends every reply it is writing once its own stop has
    // come. Connections it accepts meanwhile are closed at once.
    connections_->stop(listening_);
    stop();
    if (listener_.joinable()) listener_.join();
}

bool StandInServer::waitUnlessStopping(int milliseconds) { return connections_->waitUnlessStopping(milliseconds); }

bool StandInServer::process_and_close_socket(socket_t sock) {
    connections_->add(sock, {}, 0, limits_.headTimeoutMs);
    return true;
}

}  // namespace stand_in
