#include <gtest/gtest.h>

#include <foundation/MainLoop.h>
#include <foundation/RunLoop.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/GlesContext.h"

namespace {

// Contexts asked for without waiting come on the main loop in turn, each usable there; one whose
// asker is gone by its turn is never made.
TEST(ContextsInTheBackground, EachComesOnTheMainLoopAndOneNobodyWaitsForIsNotMade) {
    foundation::MainLoop loop;
    std::vector<int> came;
    std::vector<std::shared_ptr<gpu::GlesContext>> contexts;
    const auto taking = [&](int which) {
        return [&, which](std::shared_ptr<gpu::GlesContext> context, const std::string& whyNot) {
            EXPECT_TRUE(foundation::RunLoop::isMainThread());
            ASSERT_TRUE(context) << whyNot;
            came.push_back(which);
            contexts.push_back(std::move(context));
        };
    };
    auto first = std::make_shared<int>(1), last = std::make_shared<int>(3);
    std::weak_ptr<const void> gone = std::make_shared<int>(2);   // gone before it is asked for
    gpu::GlesContext::createInBackground(first, taking(1));
    gpu::GlesContext::createInBackground(gone, taking(2));
    gpu::GlesContext::createInBackground(last, taking(3));
    loop.loop().runUntil([&] { return came.size() == 2; });
    EXPECT_EQ(came, (std::vector<int>{1, 3}));
    for (const auto& context : contexts) {
        ASSERT_TRUE(context->makeCurrent());
        EXPECT_FALSE(context->renderer().empty());
    }
    gpu::GlesContext::clearCurrent();
}

}  // namespace
