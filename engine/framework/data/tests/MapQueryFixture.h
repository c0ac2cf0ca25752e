// A vector-map query object over scratch folders, its configuration at data version 1, and
// the stand-in map server on loopback as its host; the main queue the test thread drains.
#pragma once

#include <gtest/gtest.h>

#include "QueryTestSupport.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/query/BVDEMapQuery.h"

namespace datatest {

class MapQueryFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QueryEngineStarted());
        server_ = StartMapServer(1);
        ASSERT_TRUE(server_);
        ASSERT_EQ(config_.Init(dirs_.Dir("cfg"), dirs_.Dir("style"), dirs_.Dir("vmp"), dirs_.Dir("tmp")), 1);
        config_.version.local.d = 1;
        ASSERT_EQ(Start(query_, "tmp"), 1);
        // The loader's update check (and what it fetches) is over before a test begins.
        ASSERT_TRUE(queue_.RunUntil([&] { return messages_.Count(13) > 0; }));
        messages_.received.clear();
    }

    // A query object over the temporary folder tmp (and a previous one, when named).
    int Start(_tavin_framework::CBVDEMapQuery& query, const std::string& tmp, const std::string& past = "") {
        return query.Init(dirs_.Dir("cfg"), dirs_.Dir("vmp"), dirs_.Dir(tmp),
                          past.empty() ? _tavin_vi::CVString() : dirs_.Dir(past), dirs_.Dir("import"), &config_,
                          &buffer_, 400, 16, 2, 2000, 64 << 20);
    }

    ScratchDir dirs_{"mapquery"};
    MainQueue queue_;
    DataMessages messages_;
    std::unique_ptr<map_server::MapServer> server_;
    _tavin_framework::CBVDCConfig config_;
    _tavin_vi::CVBuffer buffer_;
    _tavin_framework::CBVDEMapQuery query_;
};

}  // namespace datatest
