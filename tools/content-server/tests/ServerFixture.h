// A content server on a free loopback port with a virtual clock, and clients that talk to it
// the way the app does.
#pragma once

#include "content_server/ContentServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace content_server::testing {

using Json = nlohmann::json;

// Any token the server did not issue stands for the app's built-in anonymous token.
inline const std::string kAnonymousToken = "anonymous-default-token";
inline const std::string kMd5Of123456 = "e10adc3949ba59abbe56e057f20f883e";   // zhangsan's password
inline const std::string kMd5OfAbc = "900150983cd24fb0d6963f7d28e17f72";

// The phone platform's URL escaping: only characters that may never stand in a URL.
inline std::string escapeIllegal(const std::string& text) {
    static const std::string illegal = " \"%<>{}|\\^`";
    std::string out;
    for (const unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || illegal.find(static_cast<char>(c)) != std::string::npos) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Every character outside the RFC 3986 unreserved set escaped: the careful client's form.
inline std::string escapeAll(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

inline std::string callTarget(int call, const std::string& token, const std::string& json) {
    return escapeIllegal("/mobile.json?call=" + std::to_string(call) + "&token=" + token + "&json=" + json);
}

// The bytes a raw request brings back before the server closes (or 5 s pass), and whether the
// connection ended with an error such as a reset.
struct RawExchange {
    std::string bytes;
    bool failed = false;
};

inline RawExchange rawExchange(int port, const std::string& request) {
    RawExchange result;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        result.failed = true;
        close(fd);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got == 0) break;
        if (got < 0) {
            result.failed = true;
            break;
        }
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return result;
}

// A client that talks to the server on port as the app does.
inline std::unique_ptr<httplib::Client> clientOf(int port) {
    auto http = std::make_unique<httplib::Client>("127.0.0.1", port);
    http->set_url_encode(false);   // targets are escaped by the test, as the app escapes them
    http->set_read_timeout(30, 0);   // a bound on a hang: a loaded machine may answer slowly
    return http;
}

// POSTs a numbered call and parses the reply; a null value when the reply is not JSON.
inline Json postCall(int port, int number, const Json& data, const std::string& token = kAnonymousToken) {
    auto result = clientOf(port)->Post(callTarget(number, token, data.is_null() ? "(null)" : data.dump()));
    if (!result) return Json();
    Json reply = Json::parse(result->body, nullptr, false);
    return reply.is_discarded() ? Json() : reply;
}

inline size_t openDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ContentServerOptions options = ContentServerOptions::forTests();
        options.now = [this] { return clock_.load(); };
        std::string error;
        server_ = ContentServer::start(options, error);
        ASSERT_TRUE(server_) << error;
    }

    std::unique_ptr<httplib::Client> client() const { return clientOf(server_->port()); }

    Json call(int number, const Json& data, const std::string& token = kAnonymousToken) const {
        return postCall(server_->port(), number, data, token);
    }

    // A list out of a reply, by value: safe to loop over (a member of a temporary reply is not).
    static Json listOf(const Json& reply, const char* key) { return reply.value(key, Json::array()); }

    std::string login(const std::string& account, const std::string& passwordMd5) const {
        const Json reply = call(990, {{"userName", account}, {"password", passwordMd5}, {"sys_type", "16"},
                                      {"version", "1.0.0"}, {"login_flag", "1"}});
        return reply.value("token", std::string());
    }

    void advanceClock(int64_t seconds) { clock_ += seconds; }

    std::atomic<int64_t> clock_{1402000000};   // June 2014
    std::unique_ptr<ContentServer> server_;
};

}  // namespace content_server::testing
