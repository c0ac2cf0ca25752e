// A slow link on loopback in front of a server, for tests of clients over one: each connection
// made to it is relayed to the server, and what the server sends back shares one rate among all
// of them, as the connections to one host share a phone's slow link. What clients send goes
// through at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace stand_in {

// Thread-safe; the relay runs on a thread of its own, which the destructor joins (every
// connection closed).
class SharedRateLink {
public:
    // Relays to 127.0.0.1:`targetPort` at `bytesPerSecond` on the real clock, or, at 0, paced:
    // only what grant() lets through, so the rate runs on a test's virtual clock. Null, with the
    // error, when it cannot listen.
    static std::unique_ptr<SharedRateLink> start(uint16_t targetPort, double bytesPerSecond, std::string& error);
    ~SharedRateLink();
    SharedRateLink(const SharedRateLink&) = delete;
    SharedRateLink& operator=(const SharedRateLink&) = delete;

    uint16_t port() const;
    std::string baseUrl() const;   // "http://127.0.0.1:PORT/"

    // Paced: the link brings `bytes` over the next step, shared among the connections with bytes
    // to bring; what it did not bring of the step before is lost, as an idle link's time is.
    void grant(uint64_t bytes);
    // Paced: whether the step is over, its bytes brought or nothing left to bring.
    bool isStepOver() const;
    // What it brought in all, and the connections made to it.
    uint64_t bytesBrought() const;
    int connectionCount() const;
    // The most connections that held bytes to bring at once, taking turns at the link.
    int mostSharingAtOnce() const;
    // The connections whose server's bytes wait for the link.
    int connectionsWaiting() const;

    class Relay;

private:
    explicit SharedRateLink(std::unique_ptr<Relay> relay);
    std::unique_ptr<Relay> relay_;
};

}  // namespace stand_in
