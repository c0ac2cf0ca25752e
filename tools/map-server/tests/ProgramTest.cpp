// The map-server program: the options it refuses, and SIGTERM stopping it while clients hold
// connections open or downloads are under way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace {

using maptest::connectTo;
using maptest::kPatienceMs;

struct Running {
    pid_t pid = -1;
    int out = -1;  // the program's stdout
    int err = -1;  // and stderr
};

Running launch(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    Running running;
    running.pid = fork();
    if (running.pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> argv{const_cast<char*>(MAP_SERVER_PROGRAM)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MAP_SERVER_PROGRAM, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    running.out = out[0];
    running.err = err[0];
    return running;
}

// What a pipe brings until a line end (or its end, or the patience runs out).
std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (char c; line.find('\n') == std::string::npos;) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || read(fd, &c, 1) != 1) break;
        line += c;
    }
    return line;
}

// The exit status, or -1 when the program is still running when the patience runs out.
int waitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 1, 5);  // the child's exit is not a descriptor event: look again shortly
    }
}

}  // namespace

TEST(ServerProgram, RefusesPortsItCannotListenOn) {
    for (const char* port : {"99999", "abc", "-1", "65536", ""}) {
        SCOPED_TRACE(port);
        Running program = launch({"--port", port});
        EXPECT_EQ(readLine(program.out), "");  // no base URL printed
        EXPECT_NE(readLine(program.err).find("--port"), std::string::npos);
        EXPECT_EQ(waitForExit(program.pid), 2);
        close(program.out);
        close(program.err);
    }
}

TEST(ServerProgram, SigtermStopsItWhileClientsHoldConnections) {
    Running program = launch({"--port", "0"});
    const std::string url = readLine(program.out);
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    const int port = std::stoi(url.substr(17));
    std::vector<int> held;
    for (int k = 0; k < 50; ++k) held.push_back(connectTo(port));
    for (int k = 0; k < 8; ++k) {
        held.push_back(connectTo(port));
        send(held.back(), "GET /low/?qt=vVer HTTP/1.1\r\nHo", 30, MSG_NOSIGNAL);
    }
    // It answers meanwhile.
    EXPECT_EQ(maptest::get(port, "/rchksdk.dat").status, 200);
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(program.pid), 0);
    for (int fd : held) close(fd);
    close(program.out);
    close(program.err);
}

// SIGTERM while fifty clients download a style file paced in pieces a second apart: the
// program ends at once, without waiting out the pauses, and each client gets the whole file
// first. Before, each download was cut off mid-body and its client got a closed connection.
TEST(ServerProgram, SigtermAnswersEveryDownloadUnderWayWhole) {
    char folder[] = "/tmp/map-server-program-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string file(256 * 1024, '\0');
    for (size_t k = 0; k < file.size(); ++k) file[k] = char('a' + k * 7 % 26);
    std::ofstream(std::string(folder) + "/mapstyle.sty", std::ios::binary) << file;
    Running program = launch({"--port", "0", "--files", folder, "--chunk", "16384", "--chunk-pause", "1000"});
    const std::string url = readLine(program.out);
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    const int port = std::stoi(url.substr(17));

    std::vector<int> clients;
    std::vector<std::string> replies;
    for (int k = 0; k < 50; ++k) {
        clients.push_back(connectTo(port));
        ASSERT_TRUE(standintest::sendAll(clients.back(), "GET /low/?qt=vFile&c=mstyle HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    for (int fd : clients) replies.push_back(standintest::receive(fd, "\r\n\r\n").bytes);  // each under way
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    for (size_t k = 0; k < clients.size(); ++k) {
        replies[k] += standintest::receive(clients[k]).bytes;
        close(clients[k]);
        EXPECT_EQ(standintest::statusOf(replies[k]), 200) << k;
        EXPECT_TRUE(standintest::bodyOf(replies[k]) == file) << k << ": " << standintest::bodyOf(replies[k]).size() << " bytes";
    }
    EXPECT_EQ(waitForExit(program.pid), 0);
    close(program.out);
    close(program.err);
    std::filesystem::remove_all(folder);
}
