/*
 * Answers DNS queries on a loopback UDP port from one thread. serve reads each datagram, parses
 * its single question and counts A lookups, then either replies at once or parks the question in
 * held_ while its name is being held. All the tables, the held questions and the stop flag are
 * shared under one mutex, and reply expects that lock to be held. Names are lower-cased on the way
 * in, so the test's settings and the incoming questions match whatever their case. The destructor
 * answers what is still held, points the lookups away again, and only then stops and joins the
 * thread.
 */
#include "StandInNameServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <http/NameLookups.h>
#include <testkit/Patience.h>

namespace testsupport {
namespace {

constexpr uint16_t kTypeA = 1;
constexpr size_t kHeaderBytes = 12;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The name and the type of the one question of a query; the name is empty when the packet holds
// none that reads whole. `end` is where the question ends.
std::string questionOf(const std::vector<uint8_t>& packet, uint16_t& type, size_t& end) {
    // For example, a question for "a.b" has the bytes 1 'a' 1 'b' 0 from offset 12. The loop ends
    // at 16, the type is read from 17 and 18, and end is 21.
    if (packet.size() < kHeaderBytes) return "";
    std::string name;
    size_t at = kHeaderBytes;
    while (at < packet.size() && packet[at] != 0) {
        const size_t length = packet[at];
        // A length over 63, which also turns away compressed names, or a label running to the end
        // of the packet makes the name unreadable.
        if (length > 63 || at + 1 + length >= packet.size()) return "";
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(&packet[at + 1]), length);
        at += 1 + length;
    }
    // The terminating zero, the two type bytes and the two class bytes must all be present.
    if (at + 5 > packet.size()) return "";
    type = uint16_t(packet[at + 1] << 8 | packet[at + 2]);
    end = at + 5;
    return lowered(name);
}

}  // namespace

StandInNameServer::StandInNameServer() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the stand-in name server found no loopback port");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
    // One try, as long as a test may take between holding a name and letting it go: a held
    // question is not asked again, and a lookup that waits longer fails.
    http::NameLookups::aimAtNameServer(port_, testkit::seconds(5));
}

StandInNameServer::~StandInNameServer() {
    {
        std::lock_guard lock(mutex_);
        // Held questions are answered before the lookups are pointed away, so lookups waiting on
        // them finish rather than time out.
        for (const Question& question : held_) reply(question);
        held_.clear();
        holding_.clear();
    }
    http::NameLookups::aimAtNameServer(0, 0);
    {
        std::lock_guard lock(mutex_);
        // Set under the lock because serve reads it under the same lock; the thread sees it within
        // one 20 ms poll.
        stopping_ = true;
    }
    thread_.join();
    ::close(socket_);
}

void StandInNameServer::answer(const std::string& name, const std::string& ipv4) {
    std::lock_guard lock(mutex_);
    in_addr address{};
    ::inet_pton(AF_INET, ipv4.c_str(), &address);
    // A second call for the same name replaces its address.
    known_[lowered(name)] = address;
}

void StandInNameServer::hold(const std::string& name, const std::string& ipv4) {
    // answer takes and releases the lock itself, so it runs before the lock here is taken.
    answer(name, ipv4);
    std::lock_guard lock(mutex_);
    holding_.insert(lowered(name));
}

void StandInNameServer::letGo(const std::string& name) {
    std::lock_guard lock(mutex_);
    // The name leaves holding_ first, so questions that arrive later are answered at once.
    holding_.erase(lowered(name));
    // Each held question for this name is answered and dropped; the others keep waiting in arrival
    // order.
    std::erase_if(held_, [&](const Question& question) {
        if (question.name != lowered(name)) return false;
        reply(question);
        return true;
    });
}

void StandInNameServer::failOn(const std::string& name) {
    std::lock_guard lock(mutex_);
    failing_.insert(lowered(name));
}

int StandInNameServer::lookupsOf(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = lookups_.find(lowered(name));
    return it == lookups_.end() ? 0 : it->second;
}

int StandInNameServer::heldQuestionsAbout(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(held_.begin(), held_.end(), [&](const Question& q) { return q.name == lowered(name); }));
}

void StandInNameServer::serve() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd watched{socket_, POLLIN, 0};
        if (::poll(&watched, 1, 20) <= 0) continue;   // a short look, so a stop is seen soon
        Question question;
        // A datagram larger than the buffer is cut to its first 512 bytes.
        question.packet.resize(512);
        socklen_t fromLength = sizeof question.from;
        const ssize_t got = ::recvfrom(socket_, question.packet.data(), question.packet.size(), 0,
                                       reinterpret_cast<sockaddr*>(&question.from), &fromLength);
        if (got <= 0) continue;
        question.packet.resize(size_t(got));
        size_t end = 0;
        question.name = questionOf(question.packet, question.type, end);
        // Packets with no readable question get no reply.
        if (question.name.empty()) continue;
        question.packet.resize(end);   // the header and the question: the start of the answer
        std::lock_guard lock(mutex_);
        // Only A questions are counted, so AAAA questions for the name leave the count as it is.
        if (question.type == kTypeA) ++lookups_[question.name];
        if (holding_.contains(question.name)) held_.push_back(std::move(question));
        else reply(question);
    }
}

// Called with the lock held.
void StandInNameServer::reply(const Question& question) {
    // The echoed header and question start the reply, which keeps the query's ID.
    std::vector<uint8_t> answer = question.packet;
    const auto known = known_.find(question.name);
    answer[2] = uint8_t(0x80 | (answer[2] & 0x01));   // an answer; recursion as asked
    // Recursion available; "server failure", "no such name" or none.
    answer[3] = failing_.contains(question.name) ? 0x82 : known == known_.end() ? 0x83 : 0x80;
    // Clears the answer, authority and additional counts; only the A record added below sets one
    // again.
    answer[6] = answer[7] = answer[8] = answer[9] = answer[10] = answer[11] = 0;
    // Failing takes precedence over known. A known name asked for a type other than A gets a reply
    // with no records.
    if (answer[3] == 0x80 && question.type == kTypeA) {
        answer[7] = 1;
        const uint8_t record[] = {0xC0, 0x0C, 0, kTypeA, 0, 1, 0, 0, 0, 60, 0, 4};
        answer.insert(answer.end(), std::begin(record), std::end(record));
        // s_addr is already in network order, so its bytes go out as they lie.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&known->second.s_addr);
        answer.insert(answer.end(), bytes, bytes + 4);
    }
    (void)::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&question.from),
                   sizeof question.from);
}

}  // namespace testsupport
