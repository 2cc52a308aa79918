#include "frontend/frame_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/log.h"

namespace {

// A clock that only moves when the loop sleeps (or the test says so).
int64_t fake_now_us;
std::vector<int64_t> sleeps_us;

int64_t fake_clock() { return fake_now_us; }
void fake_sleep(int64_t us) {
    sleeps_us.push_back(us);
    fake_now_us += us > 0 ? us : 1;  // a real sleep never takes no time at all
}

class FrameTiming : public testing::Test {
protected:
    void SetUp() override {
        fake_now_us = 0;
        sleeps_us.clear();
        kobl_clock_set_source(fake_clock);
        kobl_sleep_set_hook(fake_sleep);
    }
    void TearDown() override {
        kobl_clock_set_source(nullptr);
        kobl_sleep_set_hook(nullptr);
    }
    // One measured frame that began at `last` and finds the clock at `now`.
    double step(double last, double now, int warp = 0, float lock_fps = 0.0f) {
        fake_now_us = int64_t(now * 1e6);
        return frame_timing_step(last, warp, lock_fps, &frame_time_max, &measured);
    }
    double frame_time_max = 0.0;
    double measured = 0.0;
};

TEST_F(FrameTiming, SlowFrameAdvancesAtMostAnEighthOfASecond) {
    EXPECT_DOUBLE_EQ(step(100.0, 100.5), FRAME_STEP_MAX);
    EXPECT_TRUE(sleeps_us.empty());
    EXPECT_DOUBLE_EQ(measured, 100.5);
    EXPECT_NEAR(frame_time_max, 0.5, 1e-9);
}

TEST_F(FrameTiming, NormalFrameAdvancesByTheElapsedTime) {
    EXPECT_NEAR(step(100.0, 100.03), 0.03, 1e-9);
    EXPECT_TRUE(sleeps_us.empty());
}

TEST_F(FrameTiming, FastFrameSleepsUntilOneTickHasPassed) {
    double dt = step(100.0, 100.002);
    ASSERT_FALSE(sleeps_us.empty());
    EXPECT_EQ(sleeps_us[0], 5812);  // 7812.5 us less the 2000 already gone, truncated
    EXPECT_GE(dt, TICK_DT);
    EXPECT_LT(dt, TICK_DT + 2e-6);
    EXPECT_DOUBLE_EQ(measured, 100.0 + dt);
    EXPECT_NEAR(frame_time_max, dt, 1e-9);
}

TEST_F(FrameTiming, FrameTimeMaxKeepsTheLongestInterval) {
    frame_time_max = 0.05;
    step(0.0, 0.03);
    EXPECT_DOUBLE_EQ(frame_time_max, 0.05);
    step(0.0, 0.07);
    EXPECT_NEAR(frame_time_max, 0.07, 1e-9);
}

TEST_F(FrameTiming, WarpRunsAHundredTicksWithoutSleeping) {
    EXPECT_DOUBLE_EQ(step(100.0, 100.001, 1), 100 * TICK_DT);
    EXPECT_TRUE(sleeps_us.empty());
    EXPECT_DOUBLE_EQ(measured, 100.001);
}

TEST_F(FrameTiming, LockedRateSleepsOnceAndAdvancesTheFixedPeriod) {
    EXPECT_DOUBLE_EQ(step(100.0, 100.005, 0, 50.0f), 1.0 / 50.0f);
    ASSERT_EQ(sleeps_us.size(), 1u);
    EXPECT_EQ(sleeps_us[0], 15000);
    EXPECT_NEAR(measured, 100.02, 1e-6);
    EXPECT_NEAR(frame_time_max, 0.02, 1e-6);

    sleeps_us.clear();
    EXPECT_DOUBLE_EQ(step(100.0, 100.3, 0, 50.0f), 1.0 / 50.0f);  // a slow frame still advances 1/F
    EXPECT_TRUE(sleeps_us.empty());
}

TEST_F(FrameTiming, SleepsAreSplitIntoSecondsAndMicroseconds) {
    step(100.0, 100.5, 0, 0.25f);  // 3.5 s of a 4 s period left
    ASSERT_EQ(sleeps_us.size(), 1u);
    EXPECT_EQ(sleeps_us[0], 3500000);
}

TEST(OnlineClockFactor, FollowsTheLagBehindTheServer) {
    struct Case {
        int server, tick, drop;
        double factor;
    };
    const Case cases[] = {
        {1000, 999, 5000, 1.0},                 // in step: d = 0
        {1064, 999, 5000, 1.0 + 3.0 * 0.5},     // half a second behind before the drop
        {2000, 999, 5000, 4.0},                 // far behind, clamped
        {1008, 999, 500, 1.0 + 0.125 * 0.5},    // after the drop: 1/16 s behind
        {1500, 999, 500, 1.125},                // after the drop, clamped
        {1000, 999, 999, 1.0},                  // the drop tick itself counts as after
        {936, 999, 5000, 0.5 + 0.5 * 0.5},      // half a second ahead
        {0, 999, 5000, 0.5},                    // far ahead
        {INT32_MAX, -2, 5000, 4.0},             // a lag no int holds
        {INT32_MIN, 2, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.server << " " << c.tick << " " << c.drop);
        EXPECT_NEAR(online_clock_factor(c.server, c.tick, c.drop), c.factor, 1e-12);
    }
}

}  // namespace
