// Thrown dirt on a level ground of the test's own whose one tile type throws
// dirt (or not): a bike spinning its rear wheel on the spot, the particles'
// flight and landing, and erosion digging the same ground on every run.
#include <algorithm>
#include <vector>

#include "files/random.h"
#include "race_fixture.h"
#include "sim/bike_settings.h"
#include "sim/terrain.h"

namespace {

class Roost : public RaceFixture {
public:
    void SetUp() override {
        RaceFixture::SetUp();
        saved_terrain = g_terrain;
        g_terrain = &ground;
        roost_reset();
    }
    void TearDown() override {
        for (int s = 0; s < RACE_MAX_RIDERS; s++) race_free_slot(s);
        terrain_free(&ground);
        g_terrain = saved_terrain;
        RaceFixture::TearDown();
    }
    // A level ground of dirt that throws (or does not), a bike on it.
    void dirt_ground(int throws) {
        terrain_free(&ground);
        ASSERT_TRUE(terrain_create(&ground, 6, 2));
        if (throws) {
            RoostType dirt = roost_type_default();
            dirt.kind = ROOST_THROWN;
            dirt.count = 2.5f;
            dirt.dig = 1;
            dirt.slip_threshold = 2;
            ground.tiles[0].roost[0] = dirt;
        }
        roost_reset();
        Bike* b = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        bike_translate(b, 64, 0.2f, 64);
        race_session.bikes[0] = b;
        race_session.kinds[0] = RIDER_LOCAL;
    }
    // Front brake on, throttle open: the rear wheel digs in on the spot.
    void spin(int ticks) {
        Bike* b = race_session.bikes[0];
        for (int t = 0; t < ticks; t++) {
            bike_set_clutch(b, 1);
            bike_set_front_brake(b, 1);
            bike_set_throttle(b, race_session.tick > 64 ? 1.0f : 0.0f);  // after settling
            race_tick();
        }
    }
    int emitted = 0;
    Terrain ground{};
    Terrain* saved_terrain = nullptr;
};

TEST_F(Roost, WheelsThrowDirtOnlyWhereTheGroundHasEmitters) {
    g_roost.frequency = 100;
    dirt_ground(1);
    int most = 0;
    for (int i = 0; i < 32; i++) {
        spin(8);
        most = std::max(most, g_roost.live_count);
    }
    EXPECT_GT(most, 10);
    race_free_slot(0);
    dirt_ground(0);
    spin(256);
    EXPECT_EQ(g_roost.live_count, 0);
    g_roost.frequency = 0;  // and no budget throws nothing either
    race_free_slot(0);
    dirt_ground(1);
    spin(256);
    EXPECT_EQ(g_roost.live_count, 0);
}

TEST_F(Roost, ErosionDigsTheSameGroundEveryRunAndNoneWithout) {
    auto dig = [&](float erosion) {
        for (int s = 0; s < RACE_MAX_RIDERS; s++) race_free_slot(s);
        race_session.tick = 0;
        rng_seed(5489);
        g_roost.frequency = 200;
        g_roost.erosion = erosion;
        dirt_ground(1);
        spin(320);
        return std::vector<float>(ground.heights, ground.heights + ground.grid_size * ground.grid_size);
    };
    const std::vector<float> first = dig(1.0f);
    // The rear wheel's contact: dug out there, the dirt laid down elsewhere.
    const float* at = race_session.bikes[0]->rear_wheel.contact.point;
    const int column = int(at[0] / 2 + 0.5f), row = int(at[2] / 2 + 0.5f);
    float lowest = 0;
    for (int r = row - 2; r <= row + 2; r++)
        for (int c = column - 2; c <= column + 2; c++) lowest = std::min(lowest, first[r * ground.grid_size + c]);
    EXPECT_LT(lowest, 0.0f) << "no hole where the wheel spins";
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.0f) << "the dirt was laid down nowhere";
    const std::vector<float> second = dig(1.0f), none = dig(0.0f);
    EXPECT_TRUE(first == second) << "the same spin dug differently";
    const std::vector<float> level(first.size(), 0.0f);
    EXPECT_TRUE(none == level) << "without erosion the ground changed";
}

TEST_F(Roost, ParticlesFlyWhileRisingAndLandWhenFallingBelowTheGround) {
    ASSERT_TRUE(terrain_create(&ground, 6, 2));
    roost_reset();
    RoostType dirt = roost_type_default();
    dirt.kind = ROOST_THROWN;
    const float below[3] = {10, -1, 10}, up[3] = {0, 20, 0};
    ASSERT_EQ(roost_spawn(below, up, 0.3f, dirt), 1);
    EXPECT_EQ(g_roost.particles[g_roost.live_head].amount, 255);  // 0.3 carries what 0.25 does
    int ticks = 0;
    while (g_roost.live_count > 0 && ticks < 1000) {
        roost_update();
        ticks++;
    }
    // Up at 20 ft/s against 32 ft/s^2: it turns after about 0.6 s and lands
    // back below the ground after about 1.2 s.
    EXPECT_GT(ticks, 128);
    EXPECT_LT(ticks, 200);
    // A full pool drops what more is thrown.
    for (int i = 0; i < ROOST_PARTICLES; i++) ASSERT_EQ(roost_spawn(below, up, 0.1f, dirt), 1);
    EXPECT_EQ(roost_spawn(below, up, 0.1f, dirt), 0);
    EXPECT_EQ(g_roost.live_count, ROOST_PARTICLES);
}

// What rabbithill's dirt does in a race: every particle followed from the
// tick it is first seen live to the tick it is gone.
struct Flight {
    int born = -1;
    float birth_y = 0, peak = 0, size = 0;
};
struct FlightStats {
    std::vector<int> lifetimes;  // ticks
    std::vector<float> rises;    // feet above where it was thrown
    float largest = 0;           // billboard size, feet
    int thrown = 0;
};

class RabbithillRoost : public RaceFixture {
public:
    // Six riders from the gates at the default "Roost Density", the player
    // on full throttle; the particles followed over `seconds` from the drop.
    FlightStats ride_from_the_gates(float seconds) {
        g_roost.frequency = 250;
        int lineup[RACE_MAX_RIDERS] = {1, 2, 2, 2, 2, 2};
        EXPECT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
        RaceSession& r = race_session;
        Bike* player = r.bikes[0];
        bike_set_auto_shift(player, 1);
        bike_set_auto_dab(player, 1);
        FlightStats stats;
        std::vector<Flight> flights(ROOST_PARTICLES);
        std::vector<char> live(ROOST_PARTICLES, 0), seen(ROOST_PARTICLES);
        while (r.tick < r.gate_drop_tick + int(seconds * 128) && !HasFatalFailure()) {
            const int riding = r.tick >= r.gate_drop_tick;
            bike_set_clutch(player, riding ? 1.0f : 0.0f);
            bike_set_throttle(player, riding ? 1.0f : 0.0f);
            race_tick();
            std::fill(seen.begin(), seen.end(), 0);
            for (int i = g_roost.live_head; i != ROOST_NO_PARTICLE; i = g_roost.particles[i].next) {
                const RoostParticle& p = g_roost.particles[i];
                Flight& f = flights[i];
                seen[i] = 1;
                if (!live[i]) f = Flight{r.tick, p.position[1], 0, 0}, stats.thrown++;
                f.peak = std::max(f.peak, p.position[1] - f.birth_y);
                f.size = std::max(f.size, g_track.objects.billboards[p.billboard].size);
            }
            for (int i = 0; i < ROOST_PARTICLES; i++) {
                if (live[i] && !seen[i]) {
                    stats.lifetimes.push_back(r.tick - flights[i].born);
                    stats.rises.push_back(flights[i].peak);
                    stats.largest = std::max(stats.largest, flights[i].size);
                }
                live[i] = seen[i];
            }
        }
        std::sort(stats.lifetimes.begin(), stats.lifetimes.end());
        std::sort(stats.rises.begin(), stats.rises.end());
        return stats;
    }
};

TEST_F(RabbithillRoost, ThrownDirtFliesLowAndSmallAndLandsWithinASecond) {
    const FlightStats s = ride_from_the_gates(6);
    ASSERT_GT(s.lifetimes.size(), 1000u) << "dirt thrown from the gates and on the straight";
    auto at = [](const auto& v, double q) { return v[size_t(double(v.size() - 1) * q)]; };
    SCOPED_TRACE(::testing::Message() << s.thrown << " thrown; ticks in the air: median " << at(s.lifetimes, 0.5)
                                      << ", 9 in 10 " << at(s.lifetimes, 0.9) << ", most " << s.lifetimes.back()
                                      << "; feet risen: median " << at(s.rises, 0.5) << ", 9 in 10 "
                                      << at(s.rises, 0.9) << ", most " << s.rises.back());
    // Thrown back low off the tyre: nine in ten rise less than a rider's
    // knee and land within a second, nearly all within a second and a half.
    EXPECT_LT(at(s.rises, 0.9), 2.5f);
    EXPECT_LT(at(s.rises, 0.99), 8.0f);
    EXPECT_LT(at(s.lifetimes, 0.9), 128);
    EXPECT_LT(at(s.lifetimes, 0.99), 192);
    // They are seen in the air: not gone the tick they are thrown.
    EXPECT_GT(at(s.lifetimes, 0.5), 16);
    // Clods and specks, not puffs.
    EXPECT_LT(s.largest, 0.75f);
}

}  // namespace
