// The state history of a slot as the network fills it: a sample at a tick
// takes the entry at it, blends the two around it, holds the first entry
// before it or the newest past it, or falls back to the live bike (none
// here: zero bytes) when the full ring holds nothing older; the search that
// finds where to start gives what the plain walk back from the newest entry
// gives, with the ring wrapped, ticks repeated, frames arriving late and a
// history never cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "race/demo.h"
#include "race/race.h"

namespace {

constexpr int SLOT = 3;  // no bike in it

using Frame = std::vector<uint8_t>;

// A frame whose every field says its tick (and a salt for repeated ticks).
Frame frame_of(int tick, int salt = 0) {
    Frame f(BIKE_STATE_FRAME_SIZE);
    for (int i = 0; i < BIKE_STATE_FRAME_SIZE; i++) f[i] = uint8_t(tick * 7 + i * 13 + salt);
    return f;
}

Frame sample(int t) {
    Frame out(BIKE_STATE_FRAME_SIZE, 0xaa);
    statehist_sample(SLOT, out.data(), t);
    return out;
}

// The sample as the walk back from the newest entry, one entry at a time,
// finds it.
Frame walked_sample(int t) {
    const BikeStateHistory& h = race_session.history[SLOT];
    const int n = STATEHIST_ENTRIES;
    int b = h.newest, steps = 0;
    while (steps < n && h.entries[b].tick >= t) {
        b = (b + n - 1) % n;
        steps++;
    }
    const int c = (b + 1) % n, d = h.entries[b].tick, e = h.entries[c].tick;
    Frame out(BIKE_STATE_FRAME_SIZE, 0);
    if (steps == n || (d < 0 && e < 0)) return out;
    if (steps == 0) return Frame(h.entries[b].frame, h.entries[b].frame + BIKE_STATE_FRAME_SIZE);
    if (d < 0 || t >= e) return Frame(h.entries[c].frame, h.entries[c].frame + BIKE_STATE_FRAME_SIZE);
    if (e <= d) return Frame(h.entries[b].frame, h.entries[b].frame + BIKE_STATE_FRAME_SIZE);
    statehist_interpolate(out.data(), h.entries[b].frame, h.entries[c].frame, float(t - d) / float(e - d));
    return out;
}

class StateHistory : public ::testing::Test {
protected:
    void SetUp() override {
        race_session = RaceSession{};
        statehist_clear(SLOT);
    }
    void TearDown() override { race_session = RaceSession{}; }
    void push(int tick, int salt = 0) { statehist_push(SLOT, tick, frame_of(tick, salt).data()); }
};

TEST_F(StateHistory, AtAnEntryBetweenTwoAndBeforeAll) {
    for (int tick = 10; tick <= 40; tick += 10) push(tick);
    EXPECT_EQ(sample(20), frame_of(20));
    EXPECT_EQ(sample(40), frame_of(40));
    Frame blended(BIKE_STATE_FRAME_SIZE);
    statehist_interpolate(blended.data(), frame_of(20).data(), frame_of(30).data(), 0.5f);
    EXPECT_EQ(sample(25), blended);
    EXPECT_EQ(sample(5), frame_of(10));  // before the first entry: the first one
    EXPECT_EQ(sample(41), frame_of(40));  // past the newest: the newest, not an empty entry
    EXPECT_EQ(sample(1000), frame_of(40));
    // A full ring with nothing before t: the live bike's pose, none here.
    for (int tick = 41; tick < 41 + STATEHIST_ENTRIES; tick++) push(tick);
    EXPECT_EQ(sample(41), Frame(BIKE_STATE_FRAME_SIZE, 0));
    EXPECT_EQ(sample(42), frame_of(42));
    // Past the newest of a full ring: the newest, not the oldest.
    EXPECT_EQ(sample(41 + STATEHIST_ENTRIES + 5), frame_of(40 + STATEHIST_ENTRIES));
}

TEST_F(StateHistory, TheSearchGivesWhatTheWalkGives) {
    struct Case {
        const char* name;
        bool cleared;
        std::vector<int> ticks;
    };
    std::vector<int> every, gaps, repeats, late, short_run;
    for (int t = 0; t < 300; t++) every.push_back(t);
    for (int t = 0; t < 600; t += 3) gaps.push_back(t);
    for (int t = 0; t < 200; t++) repeats.push_back(t / 2);
    for (int t = 0; t < 150; t++) late.push_back(t == 100 ? 60 : t);
    for (int t = 5; t < 15; t++) short_run.push_back(t);
    const Case cases[] = {
        {"every tick, the ring wrapped twice", true, every},
        {"every third tick", true, gaps},
        {"each tick twice", true, repeats},
        {"one frame arriving late", true, late},
        {"fewer frames than the ring holds", true, short_run},
        {"never cleared", false, every},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race_session = RaceSession{};
        if (c.cleared) statehist_clear(SLOT);
        int salt = 0;
        for (int tick : c.ticks) {
            push(tick, salt++);
            if (salt % 37 != 0) continue;
            for (int t = tick - 140; t <= tick + 3; t++) ASSERT_EQ(sample(t), walked_sample(t)) << "t " << t;
        }
        const int last = c.ticks.back();
        for (int t = last - 700; t <= last + 3; t++) ASSERT_EQ(sample(t), walked_sample(t)) << "t " << t;
    }
}

}  // namespace
