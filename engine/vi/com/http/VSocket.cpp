/*
 * Implements CVSocket from two sides. Callers use Create, Connect, Close, Send and Recv, which
 * take the socket lock, store settings and queue commands. The manager's worker runs the private
 * Run steps under that same lock on each pass. Connecting uses a numeric address directly, then a
 * cached DNS answer, else asks the resolver and retries on later passes until an answer appears or
 * half the time-out passes. Report stores a state and calls the callback. Deadline and PollEvents
 * tell the worker, from the current state, when to look again and which poll events to wait for.
 */
#include "vi/com/http/VSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "vi/com/http/VDNSCache.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VTime.h"

namespace _tavin_vi {
namespace {

// Idle life of a kept-alive connection: Deadline wakes the worker this many ms after the last
// activity so HandleTimeOuts can close it.
constexpr uint32_t kKeepAliveIdleMs = 55001;

}  // namespace

CVSocket::CVSocket() { mutex_.Create(); }

CVSocket::~CVSocket() { CloseDescriptor(); }

// State 18 is kept so that the queued open, in RunOpen, leaves the live descriptor alone; any
// other state drops to 0, and the open builds a fresh descriptor.
int CVSocket::Create(int, void* argument, VSocketCallback callback) {
    CVHttpHold hold(mutex_);
    callback_ = callback;
    argument_ = argument;
    if (state_ != kVSockKeepAlive) state_ = kVSockIdle;
    commands_.Add(kCommandOpen);
    return 1;
}

int CVSocket::Connect(const CVString& host, int port) {
    CVHttpHold hold(mutex_);
    char converted[128];
    // A host that does not fit leaves converted empty and sets hostTooLong_, so RunConnect reports
    // 10 without consulting the cache or resolver.
    hostTooLong_ = HostText(host, converted) ? 0 : 1;
    const bool same = std::strcmp(converted, host_) == 0 && port == port_;
    // The connection is reused only for the same host and port. For example, a keep-alive to port
    // 80 followed by Connect to the same host on 443 resets the state to 0, so the connect
    // resolves and connects again.
    if (!(state_ == kVSockKeepAlive && same)) {
        state_ = kVSockIdle;
        std::memcpy(host_, converted, sizeof(host_));
        // Both buffers are 128 bytes; the explicit zero keeps host_ terminated whatever was
        // copied.
        host_[sizeof(host_) - 1] = 0;
        port_ = port;
    }
    commands_.Add(kCommandConnect);
    return 0;
}

void CVSocket::Close() {
    CVHttpHold hold(mutex_);
    closing_ = 1;
    // Dropping queued open and connect commands means a socket is not reopened by requests made
    // before Close.
    commands_.RemoveAll();
    commands_.Add(kCommandClose);
}

int CVSocket::Send(const void* buffer, int length) {
    CVHttpHold hold(mutex_);
    // Only one send may be outstanding: state 9 lasts until the worker sees writability and
    // reports 8.
    if (descriptor_ < 0 || state_ == kVSockSending) return -1;
    lastActivity_ = V_GetTickCount();
    state_ = kVSockSending;
    const ssize_t sent = send(descriptor_, buffer, size_t(length), MSG_NOSIGNAL);
    if (sent >= 0) return int(sent);
    // A full kernel buffer gives 0 but still leaves state 9, so the caller waits for the report of
    // 8 before sending again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int CVSocket::Recv(void* buffer, int length) {
    CVHttpHold hold(mutex_);
    if (descriptor_ < 0 || state_ == kVSockWaitingData) return -1;
    // Reading is allowed only after the worker reported readiness. Otherwise state 7 makes the
    // worker poll for POLLIN and report 6.
    if (state_ != kVSockDataReady) {
        state_ = kVSockWaitingData;
        return -2;
    }
    lastActivity_ = V_GetTickCount();
    const ssize_t got = recv(descriptor_, buffer, size_t(length), 0);
    if (got > 0) return int(got);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        state_ = kVSockWaitingData;
        return -2;
    }
    state_ = kVSockRecvFailed;
    return got == 0 ? 0 : -1;
}

bool CVSocket::HostText(const CVString& host, char (&out)[128]) {
    out[0] = 0;
    // A call with a null output only measures the length. The limit keeps one byte for the
    // terminating zero, so at most 127 bytes of text fit.
    const int length = CVCMMap::WideCharToMultiByte(0, host.GetBuffer(), host.GetLength(), nullptr);
    if (length < 0 || length >= int(sizeof(out))) return false;
    CVCMMap::WideCharToMultiByte(0, host.GetBuffer(), host.GetLength(), out);
    out[length] = 0;
    return true;
}

int CVSocket::SetTimeOut(int ms) {
    CVHttpHold hold(mutex_);
    const int previous = timeOut_;
    timeOut_ = ms;
    return previous;
}

int CVSocket::GetState() {
    CVHttpHold hold(mutex_);
    return state_;
}

void CVSocket::SetState(int state) {
    CVHttpHold hold(mutex_);
    state_ = state;
}

bool CVSocket::IsClosing() {
    CVHttpHold hold(mutex_);
    return closing_ != 0;
}

void CVSocket::CloseDescriptor() {
    // Resetting to -1 makes repeated calls harmless, and lets HandleReadiness notice a closed
    // descriptor.
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
}

// Takes no lock itself; every caller runs on the worker with the socket lock held.
void CVSocket::Report(int state) {
    state_ = state;
    if (callback_) callback_(argument_);
}

void CVSocket::RunOpen() {
    if (state_ == kVSockKeepAlive) return;
    CloseDescriptor();
    descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0) return;
    // Non-blocking, so connect, send and recv never stall; their completion is seen through poll.
    fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    // With l_onoff 0, SO_LINGER is off, so close returns at once and the kernel finishes the
    // shutdown.
    const linger noLinger{0, 0};
    setsockopt(descriptor_, SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger));
    const int on = 1;  // requests go out in slices; do not hold one back for an ACK
    setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

void CVSocket::RunClose() {
    // Cleared even when a kept-alive connection survives, so IsClosing reports the close as
    // handled.
    closing_ = 0;
    if (state_ == kVSockKeepAlive) return;
    CloseDescriptor();
    state_ = kVSockIdle;
}

void CVSocket::ConnectTo(uint32_t address) {
    state_ = kVSockConnecting;
    lastActivity_ = V_GetTickCount();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(port_));
    // The address goes into sin_addr unchanged, so it must already be in network order, as
    // inet_pton gives it.
    target.sin_addr.s_addr = address;
    if (connect(descriptor_, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0 ||
        errno == EINPROGRESS)
        return;  // the worker sees the outcome as writability
    // An immediate refusal drops the cached address, so the next attempt resolves the host again.
    if (VDNSCache* cache = VDNSCache::GetInstance()) cache->Remove(CVString(host_));
    Report(kVSockConnectFailed);
}

bool CVSocket::RunConnect() {
    if (descriptor_ < 0 || hostTooLong_) {
        Report(kVSockConnectFailed);
        return true;
    }
    // The connection already exists. State 4 with a fresh stamp makes the worker poll for
    // writability, which an established socket gives at once, and report 5.
    if (state_ == kVSockKeepAlive) {
        state_ = kVSockConnecting;
        lastActivity_ = V_GetTickCount();
        return true;
    }
    in_addr numeric{};
    if (inet_pton(AF_INET, host_, &numeric) == 1) {  // an address needs no resolver
        ConnectTo(numeric.s_addr);
        return true;
    }
    uint32_t address = 0;
    const CVString host(host_);
    VDNSCache* cache = VDNSCache::GetInstance();
    if (cache && cache->Get(host, &address)) {
        ConnectTo(address);
        return true;
    }
    VDNSResolver* resolver = VDNSResolver::GetInstance();
    if (!resolver) {
        Report(kVSockNoResolver);
        return true;
    }
    // Only the first pass stamps the start of resolving, so the time-out below counts from the
    // first request.
    if (state_ != kVSockResolving) {
        state_ = kVSockResolving;
        lastActivity_ = V_GetTickCount();
    }
    // With timeOut_ 10000, resolving gives up once more than 5000 ms have passed; unsigned
    // subtraction stays correct across tick wrap.
    if (V_GetTickCount() - lastActivity_ > uint32_t(timeOut_ / 2)) {
        Report(kVSockDnsTimeout);
        return true;
    }
    tag_DomainParam request{};
    std::memcpy(request.host, host_, sizeof(request.host));
    resolver->SetResolvedCallback(CVSocketMan::OnResolved, owner_);  // wake this worker on an answer
    resolver->AddRequest(request);
    // False queues the connect again; the resolver callback wakes the worker, and the next pass
    // retries the cache lookup above.
    return false;
}

uint32_t CVSocket::Deadline() const {
    // Time-outs fire when idle exceeds the limit, so the deadline is one tick past it: timeOut_
    // 10000 puts connecting at lastActivity_ + 5001.
    const uint32_t half = uint32_t(timeOut_ / 2) + 1;  // "more than": one tick past
    const uint32_t full = uint32_t(timeOut_) + 1;
    switch (state_) {
        case kVSockConnecting:
        case kVSockResolving:
            return lastActivity_ + half;
        case kVSockDataReady:
        case kVSockWaitingData:
        case kVSockSending:
            return lastActivity_ + full;
        case kVSockKeepAlive:
            return lastActivity_ + kKeepAliveIdleMs;
        // States without a time-out return 0, which PrepareSockets reads as no deadline.
        default:
            return 0;
    }
}

short CVSocket::PollEvents() const {
    switch (state_) {
        case kVSockConnecting:
        case kVSockSending:
            return POLLOUT;
        case kVSockWaitingData:
        case kVSockKeepAlive:
            return POLLIN;
        // Unlisted states are not polled; in state 6, for example, the socket waits for the
        // caller's Recv, not for the kernel.
        default:
            return 0;
    }
}

}  // namespace _tavin_vi
