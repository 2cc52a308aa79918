// The race tick on a level ground of the test's own: the starting gates
// standing until the drop, falling in 16 ticks, held by a bike leaning on
// them and left alone 10 s after the drop; and, online, remote riders posed
// from their state history in the warm-up and carried on for at most 64
// ticks when their states stop.
#include <cmath>
#include <cstring>
#include <vector>

#include "race/demo.h"
#include "race_fixture.h"
#include "sim/bike_state.h"
#include "sim/terrain.h"
#include "sim/track_objects.h"

namespace {

constexpr double TILT = 3 * M_PI / 16;  // a standing gate's tilt

class RaceTickGround : public RaceOnFlatGround {
public:
    void TearDown() override {
        for (int s = 0; s < RACE_MAX_RIDERS; s++) race_free_slot(s);
        RaceOnFlatGround::TearDown();
    }
};

// Two starting gates and their statues; the second gate names a statue the
// track does not have.
class StartingGates : public RaceTickGround {
public:
    static constexpr int DROP = 1700;  // 13.28 s: not on a whole second

    void SetUp() override {
        RaceTickGround::SetUp();
        for (Statue& s : statues) {
            s = Statue{};
            s.x = 100;
            s.z = 100;
            s.touch_tick = -1;
        }
        g_track.start_gates[0] = StartGate{100, 0, 100, 0, 0};
        g_track.start_gates[1] = StartGate{120, 0, 100, 0, 7};
        g_track.start_gate_count = 2;
        GrowArray<Statue>& list = g_track.objects.statues;
        list.data = statues;
        list.count = list.capacity = 1;
        RaceSession& r = race_session;
        r.gate_drop_tick = DROP;
        for (float& raise : r.gate_raise) raise = 1.0f;
    }
    void TearDown() override {
        g_track.objects.statues = GrowArray<Statue>{};
        g_track.start_gate_count = 0;
        RaceTickGround::TearDown();
    }
    // One tick that begins at `tick`.
    static void tick_at(int tick) {
        race_session.tick = tick;
        race_tick();
    }
    // The gate statue's tilt about its x axis as its orientation shows it.
    double tilt() const { return std::atan2(statues[0].orientation[5], statues[0].orientation[4]); }

    Statue statues[1];
};

TEST_F(StartingGates, TheyStandUntilTheDropAndFallInSixteenTicks) {
    RaceSession& r = race_session;
    struct Case {
        int tick;      // the tick's own number as it begins
        float raise;   // after it
    } cases[] = {
        {0, 1.0f},
        {DROP - 1, 1.0f},
        {DROP, 1.0f},  // the drop tick itself leaves the gate up
        {DROP + 1, 15 / 16.0f},
        {DROP + 2, 14 / 16.0f},
        {DROP + 8, 8 / 16.0f},
        {DROP + 15, 1 / 16.0f},
        {DROP + 16, 0.0f},
        {DROP + 17, 0.0f},
    };
    // Ticks one after another from 0 to past the fall.
    int next = 0;
    for (const Case& c : cases) {
        for (; next <= c.tick; next++) tick_at(next);
        EXPECT_FLOAT_EQ(r.gate_raise[0], c.raise) << "tick " << c.tick;
        // The statue is seated at the raise's tilt on the level ground.
        EXPECT_NEAR(tilt(), c.raise * TILT, 1e-5) << "tick " << c.tick;
        EXPECT_NEAR(statues[0].orientation[0], 1, 1e-6);
    }
    // A gate whose statue the track lacks is never worked.
    EXPECT_EQ(r.gate_raise[1], 1.0f);
}

TEST_F(StartingGates, AGateABikeLeansOnStaysForThatTick) {
    RaceSession& r = race_session;
    for (int t = 0; t <= DROP + 4; t++) tick_at(t);
    const float raised = r.gate_raise[0];
    ASSERT_FLOAT_EQ(raised, 12 / 16.0f);
    float orientation[9];
    memcpy(orientation, statues[0].orientation, sizeof orientation);
    // Touched during the tick it is worked in: neither raise nor statue moves.
    statues[0].touch_tick = DROP + 5;
    statues[0].orientation[0] = 0.5f;  // a seat that is not redone
    tick_at(DROP + 5);
    EXPECT_EQ(r.gate_raise[0], raised);
    EXPECT_EQ(statues[0].orientation[0], 0.5f);
    EXPECT_EQ(memcmp(statues[0].orientation + 1, orientation + 1, sizeof(float) * 8), 0);
    // A touch of an earlier tick does not hold it.
    tick_at(DROP + 6);
    EXPECT_FLOAT_EQ(r.gate_raise[0], 11 / 16.0f);
    EXPECT_NEAR(statues[0].orientation[0], 1, 1e-6);
    // Before the drop a touch changes nothing: the gate stays up and seated.
    r.gate_raise[0] = 1.0f;
    statues[0].touch_tick = DROP - 3;
    statues[0].orientation[0] = 0.5f;
    tick_at(DROP - 3);
    EXPECT_EQ(r.gate_raise[0], 1.0f);
    EXPECT_NEAR(statues[0].orientation[0], 1, 1e-6);
}

// Ten seconds from the drop's own tick: a drop at 13.28 s is worked until
// 23.28 s, not to the end of the 23rd second.
TEST_F(StartingGates, TheyAreWorkedForTenSecondsFromTheDrop) {
    RaceSession& r = race_session;
    struct Case {
        int tick;
        int worked;
    } cases[] = {
        {DROP + 1, 1},
        {DROP + 10 * 128 - 1, 1},
        {DROP + 10 * 128, 1},
        {DROP + 10 * 128 + 1, 0},
        {23 * 128 + 127, 0},  // still the 23rd second
        {DROP + 20 * 128, 0},
    };
    for (const Case& c : cases) {
        r.gate_raise[0] = 0.5f;
        statues[0].orientation[0] = 0.25f;
        tick_at(c.tick);
        EXPECT_EQ(r.gate_raise[0] < 0.5f, bool(c.worked)) << "tick " << c.tick;
        EXPECT_EQ(statues[0].orientation[0] != 0.25f, bool(c.worked)) << "tick " << c.tick;
    }
    // A gate already down is no longer seated.
    r.gate_raise[0] = 0;
    statues[0].orientation[0] = 0.25f;
    tick_at(DROP + 20);
    EXPECT_EQ(statues[0].orientation[0], 0.25f);
}

// Online, the remote rider of slot 2 as the network client has heard it.
int heard_tick = 0, warming_up = 0;

class RemoteRider : public RaceTickGround {
public:
    void SetUp() override {
        RaceTickGround::SetUp();
        static RaceHooks hooks{};
        hooks.net_online = [](void*) { return 1; };
        hooks.net_own_slot = [](void*) { return int(RACE_NO_SLOT); };
        hooks.net_warmup = [](void*) { return warming_up; };
        hooks.net_state_tick = [](void*, int) { return heard_tick; };
        race_hooks_install(&hooks);
        heard_tick = warming_up = 0;
        RaceSession& r = race_session;
        bike = bike_create("crf250(2009)", SLOT, "12", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bike, nullptr);
        r.bikes[SLOT] = bike;
        r.kinds[SLOT] = RIDER_REPLAYED;
        bike_disable(bike);
        statehist_clear(SLOT);
    }
    static constexpr int SLOT = 2;
    // The frame body where the bike was last known and where it is.
    double known_x() const { return bike->last_known_positions[BIKE_BODY_FRAME][0]; }
    double frame_x() const { return dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME])[0]; }
    // A state of the bike standing with its frame body at x.
    std::vector<uint8_t> state_at(float x) {
        bike_reset_pose(bike);
        bike_translate(bike, x, 20, 100);
        std::vector<uint8_t> f(BIKE_STATE_FRAME_SIZE);
        bike_pack_state(bike, f.data());
        return f;
    }
    Bike* bike = nullptr;
};

TEST_F(RemoteRider, ASilentRiderIsCarriedOnForAtMost64Ticks) {
    RaceSession& r = race_session;
    struct Case {
        int silent;  // ticks since its newest state
        int moved;   // ticks it is carried on
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {40, 40}, {64, 64}, {65, 64}, {200, 64}};
    for (const Case& c : cases) {
        bike_reset_pose(bike);
        bike_translate(bike, 100, 20, 100);
        dBodySetLinearVel(bike->bodies[BIKE_BODY_FRAME], 32, 0, 0);
        r.tick = 5000;
        heard_tick = r.tick - c.silent;
        const double from = known_x();
        race_tick_prepare();
        EXPECT_NEAR(frame_x() - from, 32.0 * c.moved / 128, 1e-3) << c.silent << " ticks silent";
    }
}

TEST_F(RemoteRider, InTheWarmUpARiderIsShown127TicksLate) {
    RaceSession& r = race_session;
    warming_up = 1;
    r.tick = 3000;
    // States a tick apart around the one shown, each 10 ft further on.
    const int first = r.tick - 129;
    for (int k = 0; k < 4; k++) statehist_push(SLOT, first + k, state_at(100.0f + 10 * k).data());
    bike_reset_pose(bike);
    bike_translate(bike, 300, 20, 100);
    race_tick_prepare();
    const double shown = frame_x();
    bike_reset_pose(bike);
    bike_translate(bike, 100.0f + 10 * 2, 20, 100);  // the state of tick 3000 - 127
    EXPECT_NEAR(shown, frame_x(), 0.05);
}

}  // namespace
