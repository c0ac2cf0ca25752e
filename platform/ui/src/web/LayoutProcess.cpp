#include "web/LayoutProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <foundation/Log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "web/ChildEnding.h"
#include "web/layout/LayoutFrames.h"
#include "web/layout/LayoutServer.h"

extern char** environ;

namespace ui::web {
namespace {

// What one write gives the socket and one read takes from it, and the paints (or links, or
// pictures) one step of the loop reads: each a millisecond or two of the main thread at most.
constexpr size_t kWriteBytes = 256 * 1024;
constexpr size_t kReadBytes = 256 * 1024;
constexpr size_t kItemsPerStep = 2000;

// The process's environment: this program's, its allocator told to back its heap with huge pages
// where the system gives them on request. A long page's layout touches hundreds of megabytes a
// few bytes at a time; with small pages each new one is a fault of its own, and faults are dear
// on a loaded machine (a virtual one most).
std::vector<std::string> layoutEnvironment() {
    constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
    std::string tunables = "glibc.malloc.hugetlb=1";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with(kTunables)) tunables = std::string(text.substr(kTunables.size())) + ":" + tunables;
        else environment.emplace_back(text);
    }
    environment.push_back(std::string(kTunables) + tunables);
    return environment;
}

// Idle processes kept for the next page.
std::vector<std::unique_ptr<LayoutProcess>>& idle() {
    static auto* processes = new std::vector<std::unique_ptr<LayoutProcess>>;
    return *processes;
}

}  // namespace

std::string LayoutProcess::programPath() {
    std::error_code error;
    const auto beside = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "miravel-web-layout";
    if (!error && std::filesystem::is_regular_file(beside, error)) return beside;
    return MIRAVEL_WEB_LAYOUT_PROGRAM;
}

std::unique_ptr<LayoutProcess> LayoutProcess::start() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        foundation::log::error("web view: no socket for the layout process: ", std::strerror(errno));
        return nullptr;
    }
    const std::string program = programPath();
    const std::string parent = std::to_string(getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);   // leaves descriptor 3 open across exec
    // Nothing else of this program's: a server's listening socket held there would outlive it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()), nullptr};
    std::vector<std::string> environment = layoutEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        foundation::log::error("web view: cannot start the layout process ", program, ": ", std::strerror(spawned));
        return nullptr;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<LayoutProcess>(new LayoutProcess(pid, fds[0]));
}

std::unique_ptr<LayoutProcess> LayoutProcess::take() {
    auto& kept = idle();
    while (!kept.empty()) {
        auto process = std::move(kept.back());
        kept.pop_back();
        process->letGo_.invalidate();   // the page it holds goes as the next one comes
        // One that ended while it waited (killed from outside) is of no use.
        if (!process->hasEnded() && waitpid(process->pid_, nullptr, WNOHANG) == 0) return process;
        process->pid_ = -1;
    }
    return start();
}

void LayoutProcess::giveBack(std::unique_ptr<LayoutProcess> process) {
    auto& kept = idle();
    if (!process || process->isBusy() || process->hasEnded() || !kept.empty()) return;
    process->source_.remove();
    process->stallCheck_.invalidate();
    // Once it has waited a while, it frees the page it laid out (the next page is another) and
    // gives the memory back; a page that comes soon after finds its memory ready.
    LayoutProcess* waiting = process.get();
    process->letGo_ = foundation::RunLoop::current().addTimer(kLetGoSeconds, [waiting] { waiting->letGo(); });
    kept.push_back(std::move(process));
}

void LayoutProcess::letGo() {
    // The socket holds nothing else, so the few bytes go at once; a process that does not take
    // them is no use.
    const std::string message = frameHeader(encodeLetGo().size()) + encodeLetGo();
    if (::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(message.size())) end();
}

void LayoutProcess::prepare() {
    if (idle().empty()) giveBack(start());
}

LayoutProcess::~LayoutProcess() { end(); }

void LayoutProcess::end() {
    source_.remove();
    stallCheck_.invalidate();
    letGo_.invalidate();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) endChild(pid_, false);
    pid_ = -1;
}

void LayoutProcess::layOut(const LayoutRequest& request, Done done) {
    done_ = std::move(done);
    if (hasEnded()) return fail(Outcome::Failed);
    const std::string head = encodeHead(request);
    head_ = frameHeader(head.size() + request.html->size()) + head;
    page_ = request.html;
    written_ = 0;
    requestSent_ = false;
    closed_ = false;
    in_.clear();
    replyLength_.reset();
    decoder_.reset();
    source_ = foundation::RunLoop::current().addFdSource(
        fd_, foundation::FdEvent::Readable | foundation::FdEvent::Writable,
        [this](foundation::FdEvent events) { onReady(events); });
    lastProgress_ = progress();
    quietLooks_ = 0;
    stallCheck_ = foundation::RunLoop::current().addRepeatingTimer(kStallSeconds, [this] { checkProgress(); });
}

void LayoutProcess::onReady(foundation::FdEvent events) {
    using foundation::FdEvent;
    if (hasEvent(events, FdEvent::Writable) && !writeSome()) return fail(Outcome::Failed);
    // A process that closed the socket ended of itself: out of its time or memory, or the page
    // made it fail. One that sent more than a reply may hold sent no page.
    if (hasEvent(events, FdEvent::Readable | FdEvent::HangUp | FdEvent::Error) && !readSome())
        return fail(closed_ ? Outcome::CostTooMuch : Outcome::NoPage);
}

bool LayoutProcess::writeSome() {
    const size_t whole = head_.size() + page_->size();
    // A slice a step: the page's bytes go from where the page holds them, never copied whole.
    for (size_t slice = 0; written_ < whole && slice < kWriteBytes;) {
        const bool inHead = written_ < head_.size();
        const char* from = inHead ? head_.data() + written_ : page_->data() + (written_ - head_.size());
        const size_t left = inHead ? head_.size() - written_ : whole - written_;
        const ssize_t n = ::send(fd_, from, std::min(left, kWriteBytes - slice), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        written_ += size_t(n);
        slice += size_t(n);
        bytesMoved_ += uint64_t(n);
    }
    if (written_ < whole) return true;
    std::string().swap(head_);
    page_.reset();
    requestSent_ = true;
    source_.setInterest(foundation::FdEvent::Readable);
    return true;
}

bool LayoutProcess::readSome() {
    const size_t have = in_.size();
    const uint64_t want = replyLength_ ? *replyLength_ : kFrameHeaderBytes;
    in_.resize(size_t(std::min<uint64_t>(want, have + kReadBytes)));
    const ssize_t n = ::recv(fd_, in_.data() + have, in_.size() - have, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        in_.resize(have);
        return true;
    }
    if (n <= 0) {
        in_.resize(have);
        closed_ = true;   // the process ended: fail() tells how
        return false;
    }
    in_.resize(have + size_t(n));
    bytesMoved_ += uint64_t(n);
    if (!replyLength_ && in_.size() == kFrameHeaderBytes) {
        replyLength_ = frameLength(in_.data());
        if (*replyLength_ > kMostReplyBytes) return false;
        in_.clear();
        in_.reserve(size_t(*replyLength_));
    }
    if (!replyLength_ || in_.size() < *replyLength_) return true;
    // The whole reply: read it a slice at a time, the process waiting idle meanwhile (it owes
    // nothing more).
    source_.setInterest(foundation::FdEvent::None);
    stallCheck_.invalidate();
    decoder_ = std::make_unique<PageDecoder>(std::move(in_));
    in_.clear();
    decodeSome();
    return true;
}

void LayoutProcess::decodeSome() {
    if (!decoder_->decodeSome(kItemsPerStep)) {
        std::weak_ptr<bool> alive = alive_;
        foundation::RunLoop::current().post([this, alive] {
            if (alive.lock() && decoder_) decodeSome();
        });
        return;
    }
    auto page = decoder_->take();
    decoder_.reset();
    if (!page) return fail(Outcome::NoPage);
    finish(Outcome::LaidOut, std::move(*page));
}

const char* LayoutProcess::reason(Outcome outcome) {
    switch (outcome) {
        case Outcome::LaidOut: return "it was laid out";
        case Outcome::CostTooMuch: return "it cost too much to lay out";
        case Outcome::Stopped: return "its layout process stopped answering";
        case Outcome::NoPage: return "its layout process sent what is no page";
        case Outcome::Failed: break;
    }
    return "no layout process could take it";
}

void LayoutProcess::fail(Outcome outcome) {
    if (closed_ && pid_ > 0) {
        // A process that closed the socket is ending: its status tells why.
        endChild(pid_, true, [](int status) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == kLayoutOutOfTime)
                foundation::log::info("web view: a page ran out of its time to be laid out");
        });
        pid_ = -1;
    }
    end();
    finish(requestSent_ ? outcome : Outcome::Failed, {});
}

void LayoutProcess::checkProgress() {
    const uint64_t now = progress();
    if (now != lastProgress_ || isRunnable()) {
        lastProgress_ = now;
        quietLooks_ = 0;
        return;
    }
    // Two looks in a row: one look may come a moment after the last (a clock that jumps).
    if (++quietLooks_ < 2) return;
    fail(Outcome::Stopped);
}

uint64_t LayoutProcess::progress() const {
    clockid_t clock{};
    timespec spent{};
    if (pid_ <= 0 || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &spent) != 0) return bytesMoved_;
    return uint64_t(spent.tv_sec) * 1'000'000'000u + uint64_t(spent.tv_nsec) + bytesMoved_;
}

bool LayoutProcess::isRunnable() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ...: the name may hold anything, so the state is read after its last ')'.
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.size() > name + 2 && line[name + 2] == 'R';
}

void LayoutProcess::finish(Outcome outcome, LaidOutPage page) {
    stallCheck_.invalidate();
    if (outcome == Outcome::LaidOut) source_.remove();
    // Last: the page may let go of this process with what it is told.
    if (auto done = std::move(done_)) done(outcome, std::move(page));
}

}  // namespace ui::web
