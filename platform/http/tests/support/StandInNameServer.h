// A name server on a loopback port, for tests of what waits for a name: it answers the address
// questions of the names it is told of with their IPv4 address (and the IPv6 ones with none), a
// name it does not know with "no such name", and a name it is told to hold not at all until the
// test lets its questions go, as a slow or silent name server would, and a name it is told to fail on
// with "server failure".
//
// While it lives, the program's name lookups ask it: the resolver of the lookups is aimed at it
// (the hosts file still read first, the machine's settings untouched). Made and destroyed on the
// test's thread; one at a time.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class StandInNameServer {
public:
    StandInNameServer();
    // Lets every held question go and gives the lookups the system's settings back (the
    // questions still out are dropped).
    ~StandInNameServer();
    StandInNameServer(const StandInNameServer&) = delete;
    StandInNameServer& operator=(const StandInNameServer&) = delete;

    uint16_t port() const { return port_; }
    // Answers the questions about `name` with `ipv4` ("127.0.0.1").
    void answer(const std::string& name, const std::string& ipv4);
    // The same, but only once let go: until then its questions wait unanswered.
    void hold(const std::string& name, const std::string& ipv4);
    // Answers the held questions about `name`, and those that come later at once.
    void letGo(const std::string& name);
    // Answers the questions about `name` with "server failure", as a broken name server does.
    void failOn(const std::string& name);
    // How many times `name` was looked up: the questions for its IPv4 address that came.
    int lookupsOf(const std::string& name) const;
    // Questions about `name` that wait to be let go.
    int heldQuestionsAbout(const std::string& name) const;

private:
    struct Question {
        std::vector<uint8_t> packet;
        sockaddr_in from{};
        std::string name;
        uint16_t type = 0;
    };
    void serve();
    void reply(const Question& question);

    int socket_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, in_addr> known_;
    std::set<std::string> holding_;
    std::set<std::string> failing_;
    std::vector<Question> held_;
    std::map<std::string, int> lookups_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace testsupport
