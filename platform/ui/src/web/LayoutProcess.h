// The web view's layout process, as the web view holds it: a program of its own beside this one
// (layout-process/main.cpp) that lays pages out with litehtml and sends back their pictures. There
// a page's cost cannot hold the main thread, and a page that costs too much ends its process
// (LayoutServer.h) instead of burning on; a process whose page went away is ended too, and reaped
// without waiting (ChildEnding.h). Spoken to over a socket without blocking: the request is
// written and the reply read as the socket allows, a slice at a time, each a small step of the
// main loop. A process that owes a page and neither spends processor time nor moves a byte for a
// while (stopped, paging, blocked) is ended as one that ran out of its time.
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
        // than its share of time (or memory), or made it fail.
        CostTooMuch,
        // The process had the whole page and stopped answering (see kStallSeconds).
        Stopped,
        // The process sent what is no page.
        NoPage,
        // The process could not start, or ended before it had the page: another may lay it out.
        Failed,
    };
    // Why a page had no layout of `outcome`, as the log says it.
    static const char* reason(Outcome outcome);
    // `page` is the page laid out when the outcome is LaidOut.
    using Done = std::function<void(Outcome outcome, LaidOutPage page)>;

    // An idle process kept from an earlier page, or a new one; null when none can start (logged).
    static std::unique_ptr<LayoutProcess> take();
    // Keeps an idle process for the next page (one is kept), told to let go of the page it holds
    // once it has waited kLetGoSeconds; a busy or ended one is ended.
    static void giveBack(std::unique_ptr<LayoutProcess> process);
    // Starts a process ahead of the first page, so that it is ready when the page comes.
    static void prepare();
    // Where the program lies: beside this program, else where the build put it.
    static std::string programPath();
    // How often, on the loop's clock, a process that owes a page is looked at: one that has not
    // spent processor time, been ready to run or moved a byte at two looks in a row is taken as
    // stopped.
    static constexpr double kStallSeconds = 10;
    // How long, on the loop's clock, a kept process holds the page it laid out (a reader turning
    // pages one after another finds its memory ready; one reading finds it freed).
    static constexpr double kLetGoSeconds = 5;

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
    // Ends the process and tells the page `outcome`, or Failed when it had not the whole page.
    void fail(Outcome outcome);
    void finish(Outcome outcome, LaidOutPage page);
    void end();
    // Tells an idle process to free its page.
    void letGo();
    // Ends a process that has done nothing since the last look (see kStallSeconds).
    void checkProgress();
    // What the process has done so far: its processor time and the bytes moved either way.
    uint64_t progress() const;
    bool isRunnable() const;

    pid_t pid_;
    int fd_;
    foundation::FdSource source_;
    foundation::Timer stallCheck_;
    foundation::Timer letGo_;
    uint64_t lastProgress_ = 0;
    int quietLooks_ = 0;
    uint64_t bytesMoved_ = 0;
    // The request: its frame and head, then the page's bytes as the page holds them.
    std::string head_;
    std::shared_ptr<const std::string> page_;
    size_t written_ = 0;   // of the head and the page together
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
