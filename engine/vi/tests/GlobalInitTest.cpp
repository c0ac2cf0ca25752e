/*
 * CVGlobalStart runs its steps in order until one fails. After a success, later Start calls skip
 * the steps and only raise Count; a failure leaves Count at 0 so the next Start tries again.
 */
#include <gtest/gtest.h>

#include "vi/vos/VGlobalInit.h"

using namespace _tavin_vi;

namespace {

int calls = 0;
int Succeeds() { return ++calls, 1; }
int Fails() { return ++calls, 0; }

TEST(GlobalInit, RunsTheStepsOnceAndCountsLaterStarts) {
    calls = 0;
    CVGlobalStart start;
    const CVGlobalStart::Steps steps{&Succeeds, &Succeeds};
    EXPECT_EQ(start.Start(steps), 1);
    EXPECT_EQ(start.Start(steps), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(start.Count(), 2);
}

TEST(GlobalInit, AFailedFirstStartIsNotReportedAsSuccessLater) {
    calls = 0;
    CVGlobalStart start;
    EXPECT_EQ(start.Start({&Succeeds, &Fails}), 0);
    EXPECT_EQ(start.Count(), 0);
    // With Fails first, this try stops at once, so calls rises only from 2 to 3.
    EXPECT_EQ(start.Start({&Fails, &Succeeds}), 0);  // tried again, failed again
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(start.Start({&Succeeds, &Succeeds}), 1);
    EXPECT_EQ(start.Count(), 1);
}

TEST(GlobalInit, EngineStartSucceedsAndRepeats) {
    EXPECT_EQ(V_GlobalInit(), 1);
    EXPECT_EQ(V_GlobalInit(), 1);
    EXPECT_EQ(V_InitThreadLock(), 1);
}

}  // namespace
