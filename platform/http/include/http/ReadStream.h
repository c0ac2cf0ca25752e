// A read stream for one HTTP request: the stand-in for the phone platform's
// HTTP message streams. It sends the request head and body, reads the answer
// and hands out the body (chunked transfer decoded) as it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/BodyStream.h"
#include "http/Message.h"
#include "http/Proxy.h"
#include "http/StreamError.h"
#include "http/TlsSettings.h"

namespace foundation {
class RunLoop;
}

namespace http {

class Scheduler;
class NameLookup;
struct Connection;
class ReceivedBody;
class ResponseParser;

enum StreamEvent : unsigned {
    kEventOpenCompleted = 1,
    kEventHasBytesAvailable = 2,
    kEventErrorOccurred = 8,
    kEventEndEncountered = 16,
};

struct StreamProperties {
    // Ask to keep the connection after the answer and share it with later
    // streams that carry the same id.
    bool attemptPersistentConnection = false;
    uint32_t streamId = 0;
    TlsSettings tls;
    std::optional<ProxySettings> proxy;
};

// Lives on one thread: the thread of the run loop it is scheduled on. Events
// reach the client on that loop, in the order bytes available*, then end or
// error (once). Nothing is read or written while the stream is unscheduled.
// Answers larger than maxBufferedBytes are not read ahead: the socket waits
// until the client reads.
class ReadStream : public std::enable_shared_from_this<ReadStream> {
public:
    using Client = std::function<void(StreamEvent)>;
    enum class Status { NotOpen, Opening, Open, AtEnd, Closed, Error };

    static std::shared_ptr<ReadStream> create(RequestMessage message, std::shared_ptr<BodyStream> body = nullptr);
    ~ReadStream();
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

    void setProperties(StreamProperties properties) { properties_ = std::move(properties); }
    const StreamProperties& properties() const { return properties_; }

    // Events of `mask` go to the client; an empty client removes it.
    bool setClient(unsigned mask, Client client);
    void scheduleInRunLoop(foundation::RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoop();
    bool isScheduled() const { return scheduler_ != nullptr; }
    // For tests of the stream alone: any scheduler.
    void scheduleWith(std::unique_ptr<Scheduler> scheduler);

    // Starts looking the host up and connecting (or takes a kept connection): the lookup runs
    // apart and the connect once the stream is scheduled; failures arrive as error events. False
    // only when the stream was opened before.
    bool open();
    // Stops all work. The connection stays open only when it is parked for
    // reuse and another stream has not taken it; closing the last stream
    // that owns it closes it.
    void close();

    // Body bytes read so far and not yet taken: count, 0 when none (yet).
    long read(uint8_t* buffer, size_t maxLength);
    // The same, onto the end of `out`: for a client that collects the body.
    long readAppending(std::vector<uint8_t>& out, size_t maxLength);
    bool hasBytesAvailable() const;
    // The head of the answer once it is complete.
    const ResponseHead* responseHead() const;
    uint64_t requestBytesWritten() const { return bodyBytesWritten_; }
    const StreamError& error() const { return error_; }
    Status status() const { return status_; }
    // The request went out on a connection kept from an earlier answer.
    bool isConnectionReused() const { return reused_; }

    static constexpr size_t kMaxBufferedBytes = 512 * 1024;
    // What one turn of the stream's work reads from its socket at most before the loop serves its
    // other streams and timers: a read-ahead's worth.
    static constexpr size_t kMostBytesPerPump = kMaxBufferedBytes;

private:
    class Sink;
    enum class Phase { Idle, Resolving, Connecting, Tunnel, Handshake, SendHead, SendBody, ReadResponse, Done, Failed, Closed };

    ReadStream(RequestMessage message, std::shared_ptr<BodyStream> body);
    std::string connectionKey() const;
    void start();
    void pump();
    bool stepResolve();
    // Before the scheduler changes or goes: the lookup no longer wakes this stream.
    void forgetLookupCall();
    bool stepConnect();
    bool stepTunnel();
    bool stepSend();
    bool stepRead();
    bool fillBodyChunk();
    void fail(StreamError error);
    void finishMessage();
    void updateWatch(bool wantRead, bool wantWrite);
    void wakeLater();
    void advanceIo();
    bool deliverOne();
    // After a read or a take: room again for the socket.
    void tookBytes();
    static constexpr int kMaxTurnsPerPump = 64;

    RequestMessage message_;
    std::shared_ptr<BodyStream> body_;
    StreamProperties properties_;
    unsigned mask_ = 0;
    Client client_;
    std::unique_ptr<Scheduler> scheduler_;
    // The last scheduler taken away; kept because its callback may be the one
    // running when the stream is unscheduled.
    std::unique_ptr<Scheduler> retiredScheduler_;
    // Where the connection goes (the host, or the proxy) and, until it is known, its lookup.
    std::string peerHost_;
    uint16_t peerPort_ = 0;
    std::shared_ptr<NameLookup> lookup_;
    uint64_t lookupCall_ = 0;   // the lookup's call that wakes this stream, 0 when none
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<ResponseParser> parser_;

    Status status_ = Status::NotOpen;
    Phase phase_ = Phase::Idle;
    bool started_ = false;
    bool reused_ = false;
    bool useTls_ = false;
    bool viaHttpProxy_ = false;
    bool viaTunnel_ = false;
    std::string outgoing_;        // bytes waiting for the socket
    size_t outgoingSent_ = 0;
    size_t fedBytes_ = 0;
    size_t headBytesLeft_ = 0;
    bool bodyDone_ = false;
    bool chunkedBody_ = false;
    uint64_t bodyBytesWritten_ = 0;
    uint64_t bodyBytesQueued_ = 0;
    std::string tunnelReply_;
    bool anyResponseByte_ = false;
    std::unique_ptr<ReceivedBody> received_;  // decoded body bytes for the client
    size_t readPiece_;            // bytes asked of the socket at a time
    bool headAnnounced_ = false;
    bool endPending_ = false;
    bool errorPending_ = false;
    bool finalDelivered_ = false;
    bool pumpPosted_ = false;
    bool inPump_ = false;
    size_t announcedAvailable_ = 0;   // left unread after the last event
    bool clientTook_ = false;          // the last event's client read something
    StreamError error_;
};

}  // namespace http
