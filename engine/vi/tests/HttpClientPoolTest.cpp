// The client pool: lending, growth and the reset on return.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpClientPool.h"

using namespace _tavin_vi;
using _tavin_framework::CVHttpClientPool;
using _tavin_framework::IVInterface;

namespace {

// The pool held through one reference for the test, destroyed at the end.
class HttpClientPoolTest : public ::testing::Test {
protected:
    // The pool is reached only through the interface handed out by CreateInstance under this name,
    // so the cast relies on that call returning a CVHttpClientPool; every test starts from a
    // freshly created pool.
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        IVInterface* out = nullptr;
        ASSERT_EQ(CVHttpClientPool::CreateInstance(CVString("tavin_base_httpclientpool_control"), &out), kVComOk);
        pool_ = static_cast<CVHttpClientPool*>(out);
    }
    // Release returning 0 means the fixture held the last reference, so the pool is destroyed here
    // and no test may keep using pool_ afterwards.
    void TearDown() override { EXPECT_EQ(pool_->Release(), 0); }
    CVHttpClientPool* pool_ = nullptr;
};

}  // namespace

TEST_F(HttpClientPoolTest, TheThirtyFirstBorrowGrowsThePoolToForty) {
    // A new pool starts with 30 clients; nothing is lent yet, so the count is of clients owned,
    // not of clients free.
    EXPECT_EQ(pool_->GetItemCount(), 30);
    std::set<CVHttpClient*> lent;
    // The set catches a client lent twice: if two borrows returned the same pointer, the size
    // check below would read less than 30.
    for (int i = 0; i < 30; ++i) lent.insert(pool_->GetHttpClient());
    EXPECT_EQ(lent.size(), 30u);
    EXPECT_EQ(pool_->GetItemCount(), 30);
    // All 30 clients are out, so this borrow must grow the pool; with the counts checked here it
    // grows by 10, from 30 to 40.
    CVHttpClient* thirtyFirst = pool_->GetHttpClient();
    ASSERT_NE(thirtyFirst, nullptr);
    EXPECT_EQ(lent.count(thirtyFirst), 0u);
    EXPECT_EQ(pool_->GetItemCount(), 40);
    // Every client goes back before TearDown; a release returns 1 only for a client the pool owns.
    for (CVHttpClient* client : lent) EXPECT_EQ(pool_->ReleaseHttpClient(client), 1);
    EXPECT_EQ(pool_->ReleaseHttpClient(thirtyFirst), 1);
}

TEST_F(HttpClientPoolTest, AReturnedClientIsResetAndLentAgainFirst) {
    CVHttpClient* first = pool_->GetHttpClient();
    // A second client stays out, so the later borrow picking first shows the returned client is
    // lent ahead of the never-lent ones, not merely that it was the only one.
    CVHttpClient* second = pool_->GetHttpClient();
    vitest::RecordingObserver observer;
    first->AttachHttpEventObserver(&observer);
    first->SetUseGzip(1);
    first->SetTimeOut(1234);
    first->SetRangeDownload(0, 50);
    first->SetUseProxy(1);
    first->SetRangeInQuery(1);
    // Each setting changed above is checked against the pool's defaults after the return: no
    // observers, gzip and proxy off, 10000 ms time-out, range on with 204800-byte blocks, range
    // not in the query.
    ASSERT_EQ(pool_->ReleaseHttpClient(first), 1);
    EXPECT_EQ(first->GetObserverCount(), 0);
    EXPECT_EQ(first->GetUseGzip(), 0);
    EXPECT_EQ(first->GetTimeOut(), 10000);
    EXPECT_EQ(first->GetRangeFlag(), 1);
    EXPECT_EQ(first->GetBlockSize(), 204800);
    EXPECT_EQ(first->GetUseProxy(), 0);
    EXPECT_EQ(first->GetRangeInQuery(), 0);
    // The client just returned comes back on the next borrow, ahead of the clients never lent.
    EXPECT_EQ(pool_->GetHttpClient(), first);
    pool_->ReleaseHttpClient(first);
    pool_->ReleaseHttpClient(second);
}

TEST_F(HttpClientPoolTest, RefusesClientsThatAreNotItsOwn) {
    // A client built outside the pool is refused with 0, and the pool leaves it alone, so its own
    // destructor runs at the end of the test.
    CVHttpClient stranger;
    EXPECT_EQ(pool_->ReleaseHttpClient(&stranger), 0);
    EXPECT_EQ(pool_->ReleaseHttpClient(nullptr), 0);
    IVInterface* out = nullptr;
    EXPECT_EQ(pool_->QueryInterface(CVString("tavin_base_other_control"), &out), kVComNoInterface);
    // A null out-pointer is refused even for the pool's own interface name.
    EXPECT_EQ(pool_->QueryInterface(CVString("tavin_base_httpclientpool_control"), nullptr), kVComNoInterface);
}
