// The web view's layout process, as the web view holds it: a program of its own beside this one
// (layout-process/main.cpp) that lays pages out with litehtml and sends back their pictures. There
// a page's cost cannot hold the main thread, and a page that costs too much ends its process
// (LayoutServer.h) instead of burning on; a process whose page went away is ended too. Spoken to
// over a socket without blocking: the request is written and the reply read as the socket allows,
// and a long reply is read a slice at a time, each a small step of the main loop.
#pragma once

#include <sys/types.h>

#include <foundation/RunLoop.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "web/layout/LayoutMessages.h"

namespace ui::web {

// Main thread only. Owned by the page it lays out; destroying it ends the process, unless it
// was given back idle to be kept for the next page.
class LayoutProcess {
public:
    enum class Outcome {
        LaidOut,
        // The process had the whole page and ended without laying it out: the page cost more
        // than its share of time (or memory), made it fail, or it sent what is no page.
        GaveUp,
        // The process could not start, or ended before it had the page: another may lay it out.
        Failed,
    };
    // `page` is the page laid out when the outcome is LaidOut.
    using Done = std::function<void(Outcome outcome, LaidOutPage page)>;

    // An idle process kept from an earlier page, or a new one; null when none can start (logged).
    static std::unique_ptr<LayoutProcess> take();
    // Keeps an idle process for the next page (one is kept); a busy or ended one is ended.
    static void giveBack(std::unique_ptr<LayoutProcess> process);
    // Starts a process ahead of the first page, so that it is ready when the page comes.
    static void prepare();
    // Where the program lies: beside this program, else where the build put it.
    static std::string programPath();

    ~LayoutProcess();
    LayoutProcess(const LayoutProcess&) = delete;
    LayoutProcess& operator=(const LayoutProcess&) = delete;

    // Sends `request`; `done` runs on this thread's run loop once the page came back and was
    // read, or the process ended (after which it lays nothing more out). One layout at a time.
    void layOut(const LayoutRequest& request, Done done);
    bool isBusy() const { return static_cast<bool>(done_); }
    bool hasEnded() const { return fd_ < 0; }

private:
    LayoutProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    static std::unique_ptr<LayoutProcess> start();

    void onReady(foundation::FdEvent events);
    bool writeSome();
    bool readSome();
    void decodeSome();
    // Ends the process and tells the page; `closed` when the process closed the socket (it is
    // ending, and is waited for).
    void fail(bool closed);
    void finish(Outcome outcome, LaidOutPage page);
    void end();

    pid_t pid_;
    int fd_;
    foundation::FdSource source_;
    std::string out_;
    size_t written_ = 0;
    bool requestSent_ = false;
    std::string in_;
    std::optional<uint64_t> replyLength_;
    bool closed_ = false;   // the process closed the socket
    std::unique_ptr<PageDecoder> decoder_;
    Done done_;
    // Slices of decoding posted to the loop check it: one that outlives the process does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
