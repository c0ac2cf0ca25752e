/*
 * Runs the socket manager: a socket list guarded by listMutex_, task procedures guarded by
 * taskMutex_, and one worker thread. The worker's Run loop waits in poll on the socket descriptors
 * plus an eventfd used for wake-ups. Each pass runs the task procedures, then, under the list
 * lock, runs queued socket commands and collects descriptors and the nearest deadline. After poll,
 * again under the list lock, it turns readiness and elapsed time into socket reports. Wake ends a
 * wait at once, while WakeAt sets a timer in timerTick_ under stateLock_. AcquireSocket hands
 * sockets out and ReleaseSocket takes them back; only the destructor deletes them.
 */
#include "vi/com/http/VSocketMan.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "vi/com/http/VDNSCache.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_vi {
namespace {

// Gate number used with the thread-control hub at every CheckPoint and at Resume.
constexpr int kSocketGate = 201;

// Milliseconds from now until tick, 0 when it has passed.
int MsUntil(uint32_t tick, uint32_t now) {
    // The signed difference survives tick wrap: tick 5 with now 0xFFFFFFFE gives 7.
    const int32_t left = int32_t(tick - now);
    return left > 0 ? left : 0;
}

}  // namespace

CVSocketMan::CVSocketMan() {
    listMutex_.Create();
    taskMutex_.Create();
    // An eventfd adds up writes and one read clears it, so many Wake calls between passes cost a
    // single wake-up. If creation fails, StartThread refuses to start.
    wakeDescriptor_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CVSocketMan::~CVSocketMan() {
    // The worker is joined before the sockets are deleted, so no pass can touch a freed socket.
    StopThread();
    for (int i = 0; i < sockets_.GetSize(); ++i) VDelete(sockets_[i]);
    sockets_.RemoveAll();
    if (wakeDescriptor_ >= 0) close(wakeDescriptor_);
}

int CVSocketMan::StartThread() {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (running_) return 1;
    if (wakeDescriptor_ < 0) return 0;
    stop_ = 0;
    if (!thread_.CreateThread(ThreadEntry, this)) return 0;
    running_ = 1;
    return 1;
}

void CVSocketMan::StopThread() {
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (!running_) return;
        running_ = 0;
    }
    // stop_ is set before the wake, because the worker checks it right after poll returns and at
    // the top of each pass.
    stop_ = 1;
    Wake();
    CVThreadControlMan::GetInstance()->Resume(kSocketGate, 0);
    // The DNS resolver is destroyed only after the join, so the worker cannot queue a request on
    // it afterwards.
    thread_.Close();  // joins
    VDNSResolver::Destroy();
}

void CVSocketMan::AddTaskProc(void* argument, void (*procedure)(void*)) {
    CVHttpHold hold(taskMutex_);
    taskProcs_.Add(tagHttpTaskProc{argument, procedure});
}

void CVSocketMan::RemoveTaskProc(void* argument) {
    CVHttpHold hold(taskMutex_);
    // Holding taskMutex_ waits out a pass that is running procedures, since RunTaskProcs holds it
    // throughout.
    for (int i = 0; i < taskProcs_.GetSize(); ++i) {
        if (taskProcs_[i].argument != argument) continue;
        taskProcs_.RemoveAt(i);
        return;
    }
}

int CVSocketMan::GetTaskProcCount() {
    CVHttpHold hold(taskMutex_);
    return taskProcs_.GetSize();
}

int CVSocketMan::SetMaxSocketCount(int count) {
    CVHttpHold hold(listMutex_);
    // Shrinking below the current count is refused; the list never deletes sockets to fit.
    if (count < sockets_.GetSize()) return 0;
    maxSockets_ = count;
    return 1;
}

int CVSocketMan::AddSocket(CVSocket* socket) {
    CVHttpHold hold(listMutex_);
    if (!socket || sockets_.GetSize() >= maxSockets_ || sockets_.Add(socket) < 0) return 0;
    // owner_ lets the socket's resolver request wake this manager when an answer arrives.
    socket->owner_ = this;
    return 1;
}

int CVSocketMan::AcquireSocket(CVSocket** out, const CVString& host) {
    CVHttpHold hold(listMutex_);
    CVSocket* chosen = nullptr;
    char wanted[128] = {};
    // A host too long for HostText leaves wanted empty, which then matches only sockets whose
    // host_ is empty.
    CVSocket::HostText(host, wanted);
    for (int i = 0; i < sockets_.GetSize() && !chosen; ++i) {
        CVSocket* s = sockets_[i];
        CVHttpHold socketHold(s->mutex_);
        if (!s->inUse_ && s->state_ == kVSockKeepAlive && std::strcmp(s->host_, wanted) == 0) chosen = s;
    }
    // The second scan skips free kept-alive sockets, so one host's connection is not taken over
    // for another host.
    for (int i = 0; i < sockets_.GetSize() && !chosen; ++i) {
        CVSocket* s = sockets_[i];
        CVHttpHold socketHold(s->mutex_);
        if (!s->inUse_ && s->state_ != kVSockKeepAlive) chosen = s;
    }
    if (!chosen) {
        chosen = VNew<CVSocket>(V_FILE_LINE);
        if (!chosen) return 0;
        // AddSocket takes listMutex_ again while it is held here, which the recursive mutex
        // allows; a full list gives 0.
        if (!AddSocket(chosen)) {
            VDelete(chosen);
            return 0;
        }
    }
    CVHttpHold socketHold(chosen->mutex_);
    // Set under the socket lock, so the scans of other acquirers see the socket as taken.
    chosen->inUse_ = 1;
    *out = chosen;
    return 1;
}

int CVSocketMan::ReleaseSocket(CVSocket* socket) {
    CVHttpHold hold(listMutex_);
    for (int i = 0; i < sockets_.GetSize(); ++i) {
        if (sockets_[i] != socket) continue;
        // A kept-alive socket keeps its descriptor through RunClose, so AcquireSocket's first scan
        // can hand it out again.
        socket->Close();
        CVHttpHold socketHold(socket->mutex_);
        socket->inUse_ = 0;
        socket->callback_ = nullptr;  // a late report must not reach the last user
        socket->argument_ = nullptr;
        // Wakes the worker so the queued close runs now rather than at the next timer or
        // readiness.
        Wake();
        return 1;
    }
    return 0;
}

int CVSocketMan::GetSocketCount() {
    CVHttpHold hold(listMutex_);
    return sockets_.GetSize();
}

CVString CVSocketMan::GetProxy() {
    CVHttpHold hold(listMutex_);
    return proxy_;
}

void CVSocketMan::SetProxy(const CVString& proxy) {
    CVHttpHold hold(listMutex_);
    proxy_ = proxy;
}

void CVSocketMan::Wake() {
    const uint64_t one = 1;
    // If the counter is full, write fails with EAGAIN, but the descriptor is then already
    // readable, so no wake is lost.
    if (wakeDescriptor_ >= 0) (void)!write(wakeDescriptor_, &one, sizeof(one));
}

void CVSocketMan::WakeAt(uint32_t tick) {
    bool earlier = false;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        // 0 means no timer, so a request for tick 0 becomes 1.
        if (tick == 0) tick = 1;
        // Signed comparison picks the earlier tick across wrap; a later request leaves the current
        // timer.
        if (timerTick_ == 0 || int32_t(tick - timerTick_) < 0) {
            timerTick_ = tick;
            earlier = true;
        }
    }
    // The worker sleeps until the timer it already has: only an earlier one needs it awake now.
    // (A task that waits asks again from every pass; waking for each would spin the worker.)
    if (earlier) Wake();
}

void CVSocketMan::LockWorker() {
    // Same order the worker uses (a task procedure may take the list lock inside taskMutex_), so
    // the two never lock in opposite orders.
    taskMutex_.Lock();
    listMutex_.Lock();
}

void CVSocketMan::UnlockWorker() {
    listMutex_.Unlock();
    taskMutex_.Unlock();
}

void CVSocketMan::DrainWake() {
    uint64_t count = 0;
    (void)!read(wakeDescriptor_, &count, sizeof(count));
}

void CVSocketMan::OnResolved(void* self) { static_cast<CVSocketMan*>(self)->Wake(); }

void* CVSocketMan::ThreadEntry(void* self) {
    static_cast<CVSocketMan*>(self)->Run();
    return nullptr;
}

void CVSocketMan::RunTaskProcs() {
    CVHttpHold hold(taskMutex_);
    // A procedure may add or remove entries of other sockets; walk by index.
    for (int i = 0; i < taskProcs_.GetSize(); ++i) {
        // Copied, so a procedure that removes entries does not change the one being called.
        const tagHttpTaskProc entry = taskProcs_[i];
        if (entry.argument && entry.procedure) entry.procedure(entry.argument);
    }
}

int CVSocketMan::PrepareSockets(pollfd* fds, CVSocket** polled, int capacity, int* count, uint32_t now) {
    // -1 means no limit; poll then waits until a descriptor or the wake descriptor is ready.
    int limit = -1;
    *count = 0;
    // Commands may report, and a report may acquire a socket: the list can grow here, past
    // the room the caller made. A socket left out is polled on the next pass.
    for (int i = 0; i < sockets_.GetSize(); ++i) {
        CVSocket* s = sockets_[i];
        CVHttpHold socketHold(s->mutex_);
        CVArray<int> taken;
        // Commands are moved out before running, so commands queued by a report in this loop go to
        // the next pass.
        taken.Copy(s->commands_);
        s->commands_.RemoveAll();
        bool again = false;
        for (int k = 0; k < taken.GetSize(); ++k) {
            switch (taken[k]) {
                case CVSocket::kCommandOpen: s->RunOpen(); break;
                case CVSocket::kCommandClose: s->RunClose(); break;
                // A connect that must wait is queued once, however many connect commands were
                // taken.
                case CVSocket::kCommandConnect: again = !s->RunConnect() || again; break;
                default: break;
            }
        }
        if (again) s->commands_.Add(CVSocket::kCommandConnect);
        const uint32_t deadline = s->Deadline();
        if (deadline) {
            const int left = MsUntil(deadline, now);
            if (limit < 0 || left < limit) limit = left;
        }
        const short events = s->PollEvents();
        if (s->descriptor_ < 0 || !events) continue;
        if (*count >= capacity) {
            // No room: a limit of 0 makes poll return at once, and the next pass sizes the arrays
            // anew.
            limit = 0;
            continue;
        }
        fds[*count] = pollfd{s->descriptor_, events, 0};
        polled[*count] = s;
        ++*count;
    }
    return limit;
}

void CVSocketMan::HandleReadiness(const pollfd* fds, CVSocket* const* polled, int count) {
    for (int k = 0; k < count; ++k) {
        if (!fds[k].revents) continue;
        CVSocket* s = polled[k];
        CVHttpHold socketHold(s->mutex_);
        // A socket closed or reopened between collection and poll no longer owns this descriptor,
        // so the result is ignored.
        if (s->descriptor_ != fds[k].fd) continue;  // closed or replaced meanwhile
        // Hang-up and error count as both readable and writable, so the state's own recv or send
        // meets the failure.
        const bool readable = fds[k].revents & (POLLIN | POLLHUP | POLLERR);
        const bool writable = fds[k].revents & (POLLOUT | POLLHUP | POLLERR);
        switch (s->state_) {
            case kVSockWaitingData:
                if (readable) s->Report(kVSockDataReady);
                break;
            case kVSockSending:
                if (writable) s->Report(kVSockSent);
                break;
            case kVSockConnecting: {
                if (!writable) break;
                int error = 0;
                socklen_t length = sizeof(error);
                // A non-blocking connect finishes by becoming writable; SO_ERROR tells success
                // from refusal.
                if (getsockopt(s->descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                    s->lastActivity_ = V_GetTickCount();
                    s->Report(kVSockConnected);
                    break;
                }
                s->CloseDescriptor();
                if (VDNSCache* cache = VDNSCache::GetInstance()) cache->Remove(CVString(s->host_));
                s->Report(kVSockConnectFailed);
                break;
            }
            case kVSockKeepAlive: {
                char byte;
                const ssize_t got = recv(s->descriptor_, &byte, 1, MSG_DONTWAIT);
                // An idle kept-alive socket becomes readable on the peer's close (0 bytes) or an
                // error; both end it, while EAGAIN and EINTR keep it.
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    s->CloseDescriptor();
                    s->state_ = kVSockIdle;
                }
                errno = 0;
                break;
            }
            default:
                break;
        }
    }
}

void CVSocketMan::HandleTimeOuts() {
    const uint32_t now = V_GetTickCount();
    for (int i = 0; i < sockets_.GetSize(); ++i) {
        CVSocket* s = sockets_[i];
        CVHttpHold socketHold(s->mutex_);
        if (s->descriptor_ < 0) continue;
        // Unsigned subtraction gives the right idle time across tick wrap.
        const uint32_t idle = now - s->lastActivity_;
        const uint32_t limit = uint32_t(s->timeOut_);
        switch (s->state_) {
            case kVSockKeepAlive:
                // Same 55001 ms as Deadline's keep-alive term, so the wake-up Deadline schedules
                // finds the socket expired.
                if (idle >= 55001) {
                    s->CloseDescriptor();
                    s->state_ = kVSockIdle;
                }
                break;
            case kVSockConnecting:
                // Connecting gets half the time-out, as in Deadline: timeOut_ 10000 fails after
                // more than 5000 ms.
                if (idle > limit / 2) s->Report(kVSockConnectTimeout);
                break;
            case kVSockDataReady:
            case kVSockWaitingData:
                if (idle > limit) s->Report(kVSockRecvTimeout);
                break;
            case kVSockSending:
                if (idle > limit) s->Report(kVSockSendTimeout);
                break;
            default:
                break;
        }
    }
}

void CVSocketMan::Run() {
    CVThreadControlMan* hub = CVThreadControlMan::GetInstance();
    hub->CheckPoint(kSocketGate);
    std::vector<pollfd> fds;
    std::vector<CVSocket*> polled;
    while (!stop_) {
        RunTaskProcs();
        int count = 0;
        int limit;
        {
            CVHttpHold hold(listMutex_);
            const int room = sockets_.GetSize();
            // Slot 0 is the wake descriptor, so fds gets one more entry than sockets; polled[k]
            // matches fds[k + 1].
            fds.resize(size_t(room) + 1);
            polled.resize(size_t(room) + 1);
            limit = PrepareSockets(fds.data() + 1, polled.data(), room, &count, V_GetTickCount());
            // Commands that must run again (a pending DNS answer) retry on the next wake.
        }
        {
            std::lock_guard<std::mutex> hold(stateLock_);
            if (timerTick_) {
                const int left = MsUntil(timerTick_, V_GetTickCount());
                // A due timer is cleared here; left 0 makes poll return at once, so the pass runs.
                if (left == 0) timerTick_ = 0;
                if (limit < 0 || left < limit) limit = left;
            }
        }
        fds[0] = pollfd{wakeDescriptor_, POLLIN, 0};
        // count + 1 covers the wake descriptor plus the collected sockets.
        const int ready = poll(fds.data(), nfds_t(count + 1), limit);
        // StopThread may have set stop_ while the worker slept; nothing more is handled after
        // that.
        if (stop_) break;
        ++passes_;
        // Reading resets the eventfd counter; otherwise every later poll would return at once.
        if (ready > 0 && fds[0].revents) DrainWake();
        {
            CVHttpHold hold(listMutex_);
            if (ready > 0) HandleReadiness(fds.data() + 1, polled.data(), count);
            // Runs on every pass, since a poll that reached its limit returns 0 and is exactly
            // when time-outs are due.
            HandleTimeOuts();
        }
        // Passes the hub's gate once per pass, as before the loop.
        hub->CheckPoint(kSocketGate);
    }
}

}  // namespace _tavin_vi
