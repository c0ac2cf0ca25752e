// The network probe: its reply switches registered clients between range and plain.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "HttpClientTestSupport.h"
#include "vi/com/http/NetworkDetectEngine.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"

using namespace _tavin_vi;
using _tavin_framework::CNetworkDetectEngine;
using _tavin_framework::CVHttpClientPool;
using _tavin_framework::IVInterface;
using vitest::ScriptedServer;
using vitest::ServerConnection;

namespace {

// The engine, telling when it has taken a probe's answer (on the socket worker).
class WatchedEngine : public CNetworkDetectEngine {
public:
    int Update(CVHttpClient* client, int event, void* data, int length, const tagHttpEventInfo& info) override {
        const int handled = CNetworkDetectEngine::Update(client, event, data, length, info);
        if (event == kVHttpEventComplete) {
            std::lock_guard<std::mutex> hold(lock_);
            ++answers_;
            changed_.notify_all();
        }
        return handled;
    }
    // Waits (bounded) until count answers have been taken.
    bool WaitForAnswers(int count) {
        return vitest::WaitUntil(lock_, changed_, [&] { return answers_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int answers_ = 0;
};

class NetworkDetectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        CVComServer::InitComServer();
        CVComServer::RegisterComponent(CVString("tavin_base_httpclientpool_0"), CVHttpClientPool::CreateInstance);
        CVComServer::RegisterComponent(CVString("tavin_base_networkdetect_0"), CNetworkDetectEngine::CreateInstance);
        // Made as the registry would (its client comes from the registered pool), but watched.
        engine_ = VNew<WatchedEngine>(V_FILE_LINE);
        ASSERT_NE(engine_, nullptr);
        engine_->AddRef();
        ASSERT_EQ(client_.Init(3, 204800), 1);
        client_.SetRangeDownload(0, 204800);
    }
    void TearDown() override {
        engine_->RemoveHttpClient(&client_);
        CNetworkDetectEngine::SetServiceBase(CVString(""));
        EXPECT_EQ(engine_->Release(), 0);
        client_.UnInit();
    }
    // Probes against a server that answers with reply and closes; waits until the engine
    // has taken the answer (the client drops the connection before it hands it over).
    void Probe(const std::string& reply) {
        ScriptedServer server([&](ServerConnection& c, int) {
            if (c.ReadRequest().rfind("GET /rchksdk.dat? HTTP/1.1\r\n", 0) != 0) return;
            c.Send(reply);
            c.StaySilent();
        });
        CNetworkDetectEngine::SetServiceBase(vitest::Text("http://127.0.0.1:" + std::to_string(server.Port())));
        ASSERT_EQ(engine_->StartDetect(), 1);
        ASSERT_TRUE(engine_->WaitForAnswers(++probes_));
    }
    // Whether the client fetches in ranges on its next request.
    int RangeOnNextRequest() {
        client_.RequestGet(CVString("http://127.0.0.1:9/"), 1, 0, 1);
        client_.CancelRequest();
        return client_.GetRangeFlag();
    }
    WatchedEngine* engine_ = nullptr;
    int probes_ = 0;
    CVHttpClient client_;
};

std::string Answer(const std::string& json) { return vitest::Reply(200, json); }

}  // namespace

TEST_F(NetworkDetectTest, AProbeReplyWithAnErrorNumberSwitchesClientsToRanges) {
    struct Case {
        std::string reply;
        int result;
    };
    const Case cases[] = {
        {Answer("{\"result\":{\"err_no\":0}}"), 1},
        {Answer("{\"result\":{\"err_no\":5}}"), 1},
        {Answer("{\"other\":{\"err_no\":5}}"), 0},
        {Answer("{\"result\":{\"err_no\":\"5\"}}"), 0},
        {Answer("not json"), 0},
        // A server that honours the probe's 50-byte ranges.
        {"HTTP/1.1 206 P\r\nContent-Length: 23\r\nContent-Range: bytes 0-22/23\r\n\r\n{\"result\":{\"err_no\":1}}", 1},
    };
    EXPECT_EQ(engine_->AddHttpClient(&client_), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Probe(c.reply);
        EXPECT_EQ(engine_->GetDetectResult(), c.result);
        EXPECT_EQ(RangeOnNextRequest(), c.result);
    }
}

TEST_F(NetworkDetectTest, RegistersAClientOnceAndLetsItGo) {
    EXPECT_EQ(engine_->AddHttpClient(nullptr), 0);
    EXPECT_EQ(engine_->RemoveHttpClient(&client_), 0);
    EXPECT_EQ(engine_->AddHttpClient(&client_), 1);
    EXPECT_EQ(engine_->AddHttpClient(&client_), 1);
    EXPECT_EQ(engine_->RemoveHttpClient(&client_), 1);
    EXPECT_EQ(engine_->RemoveHttpClient(&client_), 0);
    // Let go: the client keeps its own setting.
    EXPECT_EQ(RangeOnNextRequest(), 0);
}

TEST_F(NetworkDetectTest, SendsNothingWithoutAServiceAddress) {
    EXPECT_EQ(engine_->StartDetect(), 0);
    EXPECT_EQ(engine_->GetDetectResult(), 0);
}
