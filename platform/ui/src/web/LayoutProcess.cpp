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
#include <filesystem>
#include <vector>

#include "web/layout/LayoutFrames.h"
#include "web/layout/LayoutServer.h"

extern char** environ;

namespace ui::web {
namespace {

// What one read takes from the socket, and the paints one step of the loop reads: each a
// millisecond or two of the main thread at most.
constexpr size_t kReadBytes = 256 * 1024;
constexpr size_t kPaintsPerStep = 2000;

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
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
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
        // One that ended while it waited (killed from outside) is of no use.
        if (waitpid(process->pid_, nullptr, WNOHANG) == 0) return process;
        process->pid_ = -1;
    }
    return start();
}

void LayoutProcess::giveBack(std::unique_ptr<LayoutProcess> process) {
    if (!process || process->isBusy() || process->hasEnded()) return;
    process->source_.remove();
    auto& kept = idle();
    if (kept.empty()) kept.push_back(std::move(process));
}

void LayoutProcess::prepare() {
    if (idle().empty()) giveBack(start());
}

LayoutProcess::~LayoutProcess() { end(); }

void LayoutProcess::end() {
    source_.remove();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

void LayoutProcess::layOut(const LayoutRequest& request, Done done) {
    done_ = std::move(done);
    if (hasEnded()) return fail(false);
    const std::string message = encode(request);
    out_ = frameHeader(message.size()) + message;
    written_ = 0;
    requestSent_ = false;
    closed_ = false;
    in_.clear();
    replyLength_.reset();
    decoder_.reset();
    source_ = foundation::RunLoop::current().addFdSource(
        fd_, foundation::FdEvent::Readable | foundation::FdEvent::Writable,
        [this](foundation::FdEvent events) { onReady(events); });
}

void LayoutProcess::onReady(foundation::FdEvent events) {
    using foundation::FdEvent;
    if (hasEvent(events, FdEvent::Writable) && !writeSome()) return fail(false);
    if (hasEvent(events, FdEvent::Readable | FdEvent::HangUp | FdEvent::Error) && !readSome()) return fail(closed_);
}

bool LayoutProcess::writeSome() {
    while (written_ < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + written_, out_.size() - written_, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        written_ += size_t(n);
    }
    std::string().swap(out_);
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
    if (!replyLength_ && in_.size() == kFrameHeaderBytes) {
        replyLength_ = frameLength(in_.data());
        if (*replyLength_ > kMostReplyBytes) return false;
        in_.clear();
        in_.reserve(size_t(*replyLength_));
    }
    if (!replyLength_ || in_.size() < *replyLength_) return true;
    // The whole reply: read it a slice at a time, the process waiting idle meanwhile.
    source_.setInterest(foundation::FdEvent::None);
    decoder_ = std::make_unique<PageDecoder>(std::move(in_));
    in_.clear();
    decodeSome();
    return true;
}

void LayoutProcess::decodeSome() {
    if (!decoder_->decodeSome(kPaintsPerStep)) {
        std::weak_ptr<bool> alive = alive_;
        foundation::RunLoop::current().post([this, alive] {
            if (alive.lock() && decoder_) decodeSome();
        });
        return;
    }
    auto page = decoder_->take();
    decoder_.reset();
    if (!page) {
        foundation::log::error("web view: the layout process sent what is no page");
        return fail(false);
    }
    finish(Outcome::LaidOut, std::move(*page));
}

void LayoutProcess::fail(bool closed) {
    bool outOfTime = false;
    if (pid_ > 0) {
        // A process that closed the socket is ending: its status tells why. Any other is ended.
        if (!closed) kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        outOfTime = closed && WIFEXITED(status) && WEXITSTATUS(status) == kLayoutOutOfTime;
        pid_ = -1;
    }
    end();
    if (outOfTime) foundation::log::info("web view: a page ran out of its time to be laid out");
    finish(requestSent_ ? Outcome::GaveUp : Outcome::Failed, {});
}

void LayoutProcess::finish(Outcome outcome, LaidOutPage page) {
    if (outcome == Outcome::LaidOut) source_.remove();
    // Last: the page may let go of this process with what it is told.
    if (auto done = std::move(done_)) done(outcome, std::move(page));
}

}  // namespace ui::web
