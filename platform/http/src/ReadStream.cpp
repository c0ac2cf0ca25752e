// The request stream's state machine: look the name up and connect (or take a kept connection),
// tunnel and TLS, send head and body, read the answer, hand out events.
#include "http/ReadStream.h"

#include <cstring>

#include "ConnectionPool.h"
#include "ReceivedBody.h"
#include "Scheduler.h"
#include "http/NameLookups.h"
#include "http/ResponseParser.h"

namespace http {

namespace {
// The socket is read 64 KiB at a time, and up to 256 KiB at a time while reads come back
// full: a large body goes in as few reads as the request library takes it out.
constexpr size_t kFirstReadPiece = 64 * 1024;
constexpr size_t kLargestReadPiece = 256 * 1024;
constexpr size_t kBodyChunkSize = 64 * 1024;
constexpr size_t kMaxTunnelReply = 16 * 1024;
}  // namespace

// The parser's body bytes lie in what was just read into the received body's room: they
// are kept where they are.
class ReadStream::Sink final : public ResponseParser::BodySink {
public:
    explicit Sink(ReceivedBody& received) : received_(received) {}
    void onBody(std::string_view bytes) override { received_.keep(bytes); }

private:
    ReceivedBody& received_;
};

std::shared_ptr<ReadStream> ReadStream::create(RequestMessage message, std::shared_ptr<BodyStream> body) {
    return std::shared_ptr<ReadStream>(new ReadStream(std::move(message), std::move(body)));
}

ReadStream::ReadStream(RequestMessage message, std::shared_ptr<BodyStream> body)
    : message_(std::move(message)),
      body_(std::move(body)),
      received_(std::make_unique<ReceivedBody>()),
      readPiece_(kFirstReadPiece) {}

ReadStream::~ReadStream() { close(); }

bool ReadStream::setClient(unsigned mask, Client client) {
    mask_ = client ? mask : 0;
    client_ = std::move(client);
    return true;
}

void ReadStream::scheduleWith(std::unique_ptr<Scheduler> scheduler) {
    if (scheduler_) unscheduleFromRunLoop();
    scheduler_ = std::move(scheduler);
    if (phase_ != Phase::Idle && phase_ != Phase::Closed) wakeLater();
}

void ReadStream::unscheduleFromRunLoop() {
    if (!scheduler_) return;
    forgetLookupCall();
    scheduler_->unwatch();
    retiredScheduler_ = std::move(scheduler_);
    pumpPosted_ = false;
}

std::string ReadStream::connectionKey() const {
    const Target& t = message_.target();
    std::string key = t.scheme + "://" + t.host + ":" + std::to_string(t.effectivePort());
    if (properties_.proxy) key += "|proxy=" + properties_.proxy->host + ":" + std::to_string(properties_.proxy->port);
    key += properties_.tls.validatesCertificateChain ? "|verify" : "|noverify";
    key += "|" + properties_.tls.extraCaFile;
    return key;
}

bool ReadStream::open() {
    if (started_) return false;
    started_ = true;
    status_ = Status::Opening;
    sink_ = std::make_unique<Sink>(*received_);
    parser_ = std::make_unique<ResponseParser>(*sink_, message_.method() == "HEAD");
    start();
    return true;
}

void ReadStream::start() {
    const Target& target = message_.target();
    useTls_ = target.isSecure();
    if (properties_.proxy && properties_.proxy->kind == ProxyKind::Socks) {
        fail({ErrorDomain::Network, network::kCannotConnectToHost, "SOCKS proxies are not supported"});
        return;
    }
    const bool proxied = properties_.proxy && properties_.proxy->port != 0;
    viaHttpProxy_ = proxied && !useTls_;
    viaTunnel_ = proxied && useTls_;

    if (properties_.attemptPersistentConnection && properties_.streamId != 0) {
        connection_ = ConnectionPool::shared().take(properties_.streamId, connectionKey(), this);
        reused_ = connection_ != nullptr;
    }
    // Head (and the start of the body) go out as one write.
    std::string head = message_.serializeHead(viaHttpProxy_);
    chunkedBody_ = body_ && !message_.headers().contains("Content-Length");
    if (chunkedBody_) head.insert(head.size() - 2, "Transfer-Encoding: chunked\r\n");
    headBytesLeft_ = head.size();
    outgoing_ = std::move(head);
    outgoingSent_ = 0;
    bodyDone_ = !body_;
    if (body_ && !body_->open()) {
        fail({ErrorDomain::Posix, 5, "cannot open the request body"});
        return;
    }
    if (reused_) {
        status_ = Status::Open;
        phase_ = Phase::SendHead;
    } else {
        peerHost_ = proxied ? properties_.proxy->host : target.host;
        peerPort_ = proxied ? properties_.proxy->port : target.effectivePort();
        phase_ = Phase::Resolving;
    }
    // Look the name up, connect and send now when scheduled (an address or a name looked up
    // lately takes no wait, and a loopback connect is usually done at once); events still wait
    // for the loop.
    if (scheduler_) {
        auto keepAlive = shared_from_this();
        inPump_ = true;
        advanceIo();
        inPump_ = false;
        // A quick server may have answered already: its events go out from the loop.
        if (errorPending_ || endPending_ || hasBytesAvailable() || (parser_ && parser_->isHeadComplete())) wakeLater();
        return;
    }
    wakeLater();
}

void ReadStream::close() {
    if (phase_ == Phase::Closed) return;
    unscheduleFromRunLoop();
    lookup_.reset();   // a lookup no other stream waits for is gone with it
    if (body_) body_->close();
    if (connection_) {
        // Mid-answer the connection is useless to anyone else.
        ConnectionPool::shared().release(connection_, this);
        connection_.reset();
    }
    phase_ = Phase::Closed;
    if (status_ != Status::Error) status_ = Status::Closed;
    client_ = nullptr;
    mask_ = 0;
}

const ResponseHead* ReadStream::responseHead() const {
    return parser_ && parser_->isHeadComplete() ? &parser_->head() : nullptr;
}

bool ReadStream::hasBytesAvailable() const { return received_->size() > 0; }

long ReadStream::read(uint8_t* buffer, size_t maxLength) {
    const size_t n = received_->take(buffer, maxLength);
    tookBytes();
    return static_cast<long>(n);
}

long ReadStream::readAppending(std::vector<uint8_t>& out, size_t maxLength) {
    const size_t n = received_->takeInto(out, maxLength);
    tookBytes();
    return static_cast<long>(n);
}

void ReadStream::tookBytes() {
    // Room again: go on reading the socket (a read inside an event is
    // followed up by the pump that delivered it).
    if (!inPump_) wakeLater();
}

void ReadStream::fail(StreamError error) {
    if (phase_ == Phase::Failed || phase_ == Phase::Closed) return;
    error_ = std::move(error);
    phase_ = Phase::Failed;
    status_ = Status::Error;
    if (scheduler_) scheduler_->unwatch();
    if (connection_) {
        ConnectionPool::shared().release(connection_, this);
        connection_.reset();
    }
    errorPending_ = true;
    if (!inPump_) wakeLater();
}

void ReadStream::updateWatch(bool wantRead, bool wantWrite) {
    if (!scheduler_ || !connection_ || !connection_->transport) return;
    scheduler_->watch(connection_->transport->fd(), wantRead, wantWrite, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pump();
    });
}

void ReadStream::wakeLater() {
    if (!scheduler_ || pumpPosted_) return;
    pumpPosted_ = true;
    scheduler_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pump();
    });
}

// Socket work and events in turns: an event may let the client drain the
// buffer, which lets more of the answer in. After a bounded number of turns,
// or of bytes read, the loop gets control back so timers and other streams are
// served: a body whose bytes keep coming (a photo over loopback) would hold the
// thread for megabytes, and on a starved thread for seconds, while the peers of
// its other connections wait to write.
void ReadStream::pump() {
    pumpPosted_ = false;
    if (!scheduler_) return;
    auto keepAlive = shared_from_this();
    inPump_ = true;
    const size_t fedBefore = fedBytes_;
    for (int turn = 0; turn < kMaxTurnsPerPump && fedBytes_ - fedBefore < kMostBytesPerPump; ++turn) {
        advanceIo();
        if (!deliverOne() || !scheduler_) {
            inPump_ = false;
            return;
        }
    }
    inPump_ = false;
    wakeLater();
}

void ReadStream::advanceIo() {
    for (;;) {
        bool progressed = false;
        switch (phase_) {
        case Phase::Resolving: progressed = stepResolve(); break;
        case Phase::Connecting:
        case Phase::Handshake: progressed = stepConnect(); break;
        case Phase::Tunnel: progressed = stepTunnel(); break;
        case Phase::SendHead:
        case Phase::SendBody: progressed = stepSend(); break;
        case Phase::ReadResponse: progressed = stepRead(); break;
        default: return;
        }
        if (!progressed) return;
    }
}

void ReadStream::forgetLookupCall() {
    if (lookup_ && lookupCall_ != 0) lookup_->forgetCall(lookupCall_);
    lookupCall_ = 0;
}

// The lookup of the peer's name runs apart: its end wakes the stream, which connects then.
bool ReadStream::stepResolve() {
    if (!lookup_) lookup_ = NameLookups::lookUp(peerHost_, scheduler_->now());
    if (lookupCall_ == 0 && !lookup_->isDone()) {
        // The scheduler lives until the call is forgotten.
        lookupCall_ = lookup_->callWhenDone([scheduler = scheduler_.get(), weak = weak_from_this()] {
            scheduler->post([weak] {
                if (auto self = weak.lock()) self->pump();
            });
        });
    }
    if (!lookup_->isDone()) return false;
    forgetLookupCall();
    const std::shared_ptr<NameLookup> lookup = std::move(lookup_);
    const LookupOutcome& found = lookup->outcome();
    if (found.addresses.empty()) {
        fail({ErrorDomain::Network, network::kCannotFindHost, "cannot find host " + peerHost_ + ": " + found.failure});
        return false;
    }
    StreamError error;
    auto transport = Transport::connectTcp(found.addresses, peerPort_, peerHost_, error);
    if (!transport) {
        fail(error);
        return false;
    }
    connection_ = std::make_shared<Connection>();
    connection_->transport = std::move(transport);
    connection_->key = connectionKey();
    connection_->owner = this;
    phase_ = Phase::Connecting;
    return true;
}

bool ReadStream::stepConnect() {
    StreamError error;
    Io io = connection_->transport->handshake(error);
    if (io == Io::Failed) {
        fail(error);
        return false;
    }
    if (io == Io::WantRead || io == Io::WantWrite) {
        updateWatch(io == Io::WantRead, io == Io::WantWrite);
        return false;
    }
    if (phase_ == Phase::Connecting && viaTunnel_) {
        const Target& t = message_.target();
        std::string authority = t.host + ":" + std::to_string(t.effectivePort());
        outgoing_.insert(0, "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
        phase_ = Phase::Tunnel;
        return true;
    }
    if (phase_ == Phase::Connecting && useTls_) {
        connection_->transport = Transport::wrapTls(std::move(connection_->transport), message_.target().host, properties_.tls, error);
        if (!connection_->transport) {
            fail(error);
            return false;
        }
        phase_ = Phase::Handshake;
        return true;
    }
    status_ = Status::Open;
    phase_ = Phase::SendHead;
    return true;
}

// Sends the CONNECT line (the front of outgoing_) and waits for its answer.
bool ReadStream::stepTunnel() {
    StreamError error;
    const size_t connectLength = outgoing_.find("\r\n\r\n") + 4;
    while (outgoingSent_ < connectLength) {
        size_t put = 0;
        Io io = connection_->transport->write(outgoing_.data() + outgoingSent_, connectLength - outgoingSent_, put, error);
        if (io == Io::Failed) {
            fail(error);
            return false;
        }
        if (io != Io::Done) {
            updateWatch(false, true);
            return false;
        }
        outgoingSent_ += put;
    }
    char buffer[1024];
    while (tunnelReply_.find("\r\n\r\n") == std::string::npos) {
        size_t got = 0;
        // One byte at a time past the blank line would be wasteful; the proxy
        // sends nothing after it until we speak TLS.
        Io io = connection_->transport->read(buffer, sizeof buffer, got, error);
        if (io == Io::Failed) {
            fail(error);
            return false;
        }
        if (io == Io::Closed) {
            fail({ErrorDomain::Network, network::kCannotConnectToHost, "proxy closed the tunnel"});
            return false;
        }
        if (io != Io::Done) {
            updateWatch(true, false);
            return false;
        }
        tunnelReply_.append(buffer, got);
        if (tunnelReply_.size() > kMaxTunnelReply) {
            fail({ErrorDomain::Network, network::kBadServerResponse, "proxy answer too large"});
            return false;
        }
    }
    if (tunnelReply_.compare(0, 9, "HTTP/1.1 ") != 0 && tunnelReply_.compare(0, 9, "HTTP/1.0 ") != 0) {
        fail({ErrorDomain::Network, network::kBadServerResponse, "proxy gave no HTTP answer"});
        return false;
    }
    if (tunnelReply_[9] != '2') {
        fail({ErrorDomain::Network, network::kCannotConnectToHost, "proxy refused the tunnel: " + tunnelReply_.substr(0, tunnelReply_.find('\r'))});
        return false;
    }
    outgoing_.erase(0, connectLength);
    outgoingSent_ = 0;
    connection_->transport = Transport::wrapTls(std::move(connection_->transport), message_.target().host, properties_.tls, error);
    if (!connection_->transport) {
        fail(error);
        return false;
    }
    phase_ = Phase::Handshake;
    return true;
}

// Tops up outgoing_ with the next piece of the body; false when nothing is left.
bool ReadStream::fillBodyChunk() {
    if (bodyDone_) return false;
    std::string chunk(kBodyChunkSize, '\0');
    long n = body_->read(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size());
    if (n < 0) {
        fail({ErrorDomain::Posix, 5, "cannot read the request body"});
        return false;
    }
    if (n == 0) {
        bodyDone_ = true;
        body_->close();
        if (chunkedBody_) outgoing_ += "0\r\n\r\n";
        return !outgoing_.empty();
    }
    chunk.resize(static_cast<size_t>(n));
    bodyBytesQueued_ += static_cast<uint64_t>(n);
    if (chunkedBody_) {
        char size[32];
        std::snprintf(size, sizeof size, "%lx\r\n", n);
        outgoing_ += size + chunk + "\r\n";
    } else {
        outgoing_ += chunk;
    }
    return true;
}

bool ReadStream::stepSend() {
    if (phase_ == Phase::SendHead) phase_ = Phase::SendBody;
    StreamError error;
    // Body bytes in outgoing_ are those past the head; count them as they go.
    for (;;) {
        if (outgoingSent_ == outgoing_.size()) {
            outgoing_.clear();
            outgoingSent_ = 0;
            if (!fillBodyChunk()) break;
            if (phase_ == Phase::Failed) return false;
        }
        size_t put = 0;
        Io io = connection_->transport->write(outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_, put, error);
        if (io == Io::Failed) {
            if (!anyResponseByte_ && reused_ && error.domain == ErrorDomain::Posix && error.code == posix::kConnectionReset)
                error = {ErrorDomain::Network, network::kConnectionLost, "the kept connection was closed by the server"};
            fail(error);
            return false;
        }
        if (io == Io::Closed) {
            fail({ErrorDomain::Network, network::kConnectionLost, "connection closed while sending"});
            return false;
        }
        if (io != Io::Done) {
            updateWatch(io == Io::WantRead, io == Io::WantWrite);
            return false;
        }
        outgoingSent_ += put;
        const size_t ofHead = std::min(headBytesLeft_, put);
        headBytesLeft_ -= ofHead;
        bodyBytesWritten_ = std::min(bodyBytesQueued_, bodyBytesWritten_ + (put - ofHead));
    }
    if (phase_ == Phase::Failed) return false;
    phase_ = Phase::ReadResponse;
    return true;
}

bool ReadStream::stepRead() {
    if (received_->size() >= kMaxBufferedBytes) {
        updateWatch(false, false);   // wait for the client to read
        return false;
    }
    char* buffer = received_->room(readPiece_);
    if (!buffer) {
        updateWatch(false, false);   // likewise, until the client has taken most of the body
        return false;
    }
    StreamError error;
    size_t got = 0;
    Io io = connection_->transport->read(buffer, readPiece_, got, error);
    if (io == Io::WantRead || io == Io::WantWrite) {
        updateWatch(io == Io::WantRead, io == Io::WantWrite);
        return false;
    }
    if (io == Io::Failed) {
        if (!anyResponseByte_ && error.domain == ErrorDomain::Posix && error.code == posix::kConnectionReset)
            error = {ErrorDomain::Network, network::kConnectionLost, "connection lost before the answer: " + error.message};
        fail(error);
        return false;
    }
    if (io == Io::Closed) {
        if (!anyResponseByte_) {
            fail({ErrorDomain::Network, network::kConnectionLost, "the server closed the connection without answering"});
            return false;
        }
        if (!parser_->feedEnd()) {
            fail({ErrorDomain::Network, network::kConnectionLost, "answer cut short: " + parser_->error()});
            return false;
        }
    } else {
        anyResponseByte_ = true;
        fedBytes_ += got;
        if (got == readPiece_) readPiece_ = std::min(2 * readPiece_, kLargestReadPiece);
        if (!parser_->feed(std::string_view(buffer, got))) {
            fail({ErrorDomain::Network, network::kBadServerResponse, "bad answer: " + parser_->error()});
            return false;
        }
    }
    if (parser_->isMessageComplete()) {
        finishMessage();
        return false;
    }
    return true;
}

void ReadStream::finishMessage() {
    phase_ = Phase::Done;
    if (scheduler_) scheduler_->unwatch();
    // Bytes beyond this answer leave the framing unknown: such a connection is not kept.
    const bool clean = parser_->keepsAlive() && parser_->consumed() == fedBytes_;
    if (connection_ && clean && properties_.attemptPersistentConnection && properties_.streamId != 0) {
        ConnectionPool::shared().park(properties_.streamId, connection_);
    } else if (connection_) {
        ConnectionPool::shared().release(connection_, this);
        connection_.reset();
    }
    endPending_ = true;
}

bool ReadStream::deliverOne() {
    if (finalDelivered_ || phase_ == Phase::Closed) return false;
    StreamEvent event;
    const size_t available = received_->size();
    if (errorPending_) {
        event = kEventErrorOccurred;
        finalDelivered_ = true;
    } else if ((available > 0 && (clientTook_ || available != announcedAvailable_)) || (parser_->isHeadComplete() && !headAnnounced_)) {
        // Bytes are announced again only when there are new ones or the
        // client took some: a client that leaves them is not pestered.
        headAnnounced_ = true;
        event = kEventHasBytesAvailable;
    } else if (endPending_ && available == 0) {
        event = kEventEndEncountered;
        status_ = Status::AtEnd;
        finalDelivered_ = true;
    } else {
        return false;
    }
    if (client_ && (mask_ & event)) {
        Client client = client_;   // the client may replace itself or close us
        client(event);
    }
    announcedAvailable_ = received_->size();
    clientTook_ = announcedAvailable_ < available;
    return true;
}

}  // namespace http
