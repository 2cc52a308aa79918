// Thrown dirt on a level ground of the test's own whose one tile type throws
// dirt (or not): a bike spinning its rear wheel on the spot, the particles'
// flight and landing, and erosion digging the same ground on every run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "files/random.h"
#include "race_fixture.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/terrain.h"
#include "sim/vec.h"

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

// A wheel held still by the test: its body's motion and its contact are
// set by hand, so one emission can be read off the pool exactly.
class HeldWheel : public Roost {
public:
    // The tile's roost slots, in order; the rest stay empty.
    void ground_with(std::vector<RoostType> types) {
        dirt_ground(0);
        for (size_t k = 0; k < types.size(); k++) ground.tiles[0].roost[k] = types[k];
        bike = race_session.bikes[0];
        bike->front_wheel.contact.depth = 0;
        touch(&bike->rear_wheel, Vec3f(0, 0, 5));
    }
    // The wheel touches the ground right under its centre.
    static void touch(WheelState* w, const Vec3f& point_velocity) {
        const Vec3d c = body_position(w->body);
        Vec3f(float(c.x), 0.0f, float(c.z)).store(w->contact.point);
        Vec3f(0, 1, 0).store(w->contact.normal);
        point_velocity.store(w->contact.point_velocity);
        w->contact.depth = 0.05f;
    }
    static RoostType thrown(float size) {
        RoostType t = roost_type_default();
        t.kind = ROOST_THROWN;
        t.size = size;
        t.slip_threshold = 1;
        return t;
    }
    // The particles thrown, oldest first.
    static std::vector<RoostParticle> thrown_particles() {
        std::vector<RoostParticle> out;
        for (int i = g_roost.live_head; i != ROOST_NO_PARTICLE; i = g_roost.particles[i].next)
            out.insert(out.begin(), g_roost.particles[i]);
        return out;
    }
    Bike* bike = nullptr;
};

TEST_F(HeldWheel, EachWheelsBudgetIsTheFrequencyInHundredthsOfAParticle) {
    RoostType many = thrown(0.1f);
    many.count = 20;  // more than any budget here: the budget decides
    ground_with({many});
    const struct {
        int frequency, least, most;
        double mean;
    } cases[] = {{0, 0, 0, 0}, {50, 0, 1, 0.5}, {100, 1, 1, 1}, {150, 1, 2, 1.5}, {250, 2, 3, 2.5}, {1000, 10, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency);
        g_roost.frequency = c.frequency;
        int least = 1 << 30, most = -1;
        double sum = 0;
        const int calls = 1000;
        for (int n = 0; n < calls; n++) {
            roost_reset();
            roost_emit_bike(bike, 1);
            least = std::min(least, g_roost.live_count), most = std::max(most, g_roost.live_count);
            sum += g_roost.live_count;
        }
        EXPECT_EQ(least, c.least);
        EXPECT_EQ(most, c.most);
        EXPECT_NEAR(sum / calls, c.mean, 0.06);
    }
}

TEST_F(HeldWheel, TheFirstEmptySlotEndsTheTilesDirt) {
    RoostType none = roost_type_default();
    const struct {
        std::vector<RoostType> slots;
        std::vector<float> sizes;  // of the particles thrown, in slot order
    } cases[] = {
        {{thrown(0.1f), none, thrown(0.3f)}, {0.1f}},
        {{none, thrown(0.3f)}, {}},
        {{thrown(0.1f), thrown(0.3f), none, thrown(0.5f)}, {0.1f, 0.3f}},
    };
    g_roost.frequency = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slots.size() << " slots, " << c.sizes.size() << " thrown");
        race_free_slot(0);
        for (RoostType& r : ground.tiles[0].roost) r = none;
        ground_with(c.slots);
        for (RoostType& r : ground.tiles[0].roost) r.count = 1;
        roost_reset();
        roost_emit_bike(bike, 1);
        std::vector<float> sizes;
        for (const RoostParticle& p : thrown_particles()) sizes.push_back(p.type.size);
        EXPECT_EQ(sizes, c.sizes);
    }
}

// The spread: the particle leaves the tyre at the contact point turned back
// about the axle by up to the spread angle.
TEST_F(HeldWheel, TheSpreadFollowsTheSpinUnlessTheTyreRollsWithTheGroundAndKeepsToTheLimit) {
    RoostType t = thrown(0.1f);
    t.count = 1, t.randomize = 0;
    t.slow_angle = 1.2f, t.fast_angle = 0.2f, t.slow_speed = 10, t.fast_speed = 50;
    ground_with({t});
    const float mid_spin = std::sqrt((10.0f * 10.0f + 50.0f * 50.0f) / 2);
    const struct {
        const char* what;
        Vec3f body_velocity, point_velocity;
        float spin, limit, spread;  // spread < 0: nothing thrown
    } cases[] = {
        {"sliding along with the bike", {0, 0, -20}, {0, 0, -5}, 80, float(2 * M_PI), float(M_PI / 64)},
        {"spinning slowly", {0, 0, -2}, {0, 0, 8}, 5, float(2 * M_PI), 1.2f},
        {"spinning fast", {0, 0, -2}, {0, 0, 8}, 80, float(2 * M_PI), 0.2f},
        {"spinning between", {0, 0, -2}, {0, 0, 8}, mid_spin, float(2 * M_PI), 0.7f},
        {"a front wheel's limit", {0, 0, -2}, {0, 0, 8}, 5, float(M_PI / 8), float(M_PI / 8)},
        {"slipping less than the threshold", {0, 0, -2}, {0, 0, 0.9f}, 80, float(2 * M_PI), -1},
    };
    WheelState* w = &bike->rear_wheel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dBodySetLinearVel(w->body, c.body_velocity.x, c.body_velocity.y, c.body_velocity.z);
        const Vec3d axle = body_axis(w->body, 0);
        dBodySetAngularVel(w->body, -axle.x * c.spin, -axle.y * c.spin, -axle.z * c.spin);
        touch(w, c.point_velocity);
        const Vec3d centre = body_position(w->body);
        const Vec3d r0 = Vec3d::from(w->contact.point) - centre;
        float least = 10, most = -10;
        int count = 0;
        for (int n = 0; n < 400; n++) {
            roost_reset();
            roost_emit_wheel(w, 1, 1, c.limit);
            for (const RoostParticle& p : thrown_particles()) {
                const Vec3d r1 = Vec3d::from(p.position) - centre;
                const float back = -float(std::atan2(dot(axle, cross(r0, r1)), dot(r0, r1)));
                least = std::min(least, back), most = std::max(most, back);
                count++;
            }
        }
        if (c.spread < 0) {
            EXPECT_EQ(count, 0);
            continue;
        }
        EXPECT_EQ(count, 400);
        EXPECT_GE(least, -1e-4f);
        EXPECT_LE(most, c.spread + 1e-4f);
        EXPECT_GT(most, 0.97f * c.spread);
    }
}

// A splash throws its drops up and out to either side of the wheel's path,
// neighbouring drops and neighbouring ticks to opposite sides, none along
// the path; it needs no slip.
TEST_F(HeldWheel, ASplashThrowsUpAndToAlternateSides) {
    RoostType splash = roost_type_default();
    splash.kind = ROOST_SPLASH;
    splash.count = 2, splash.randomize = 0;
    ground_with({splash});
    WheelState* w = &bike->rear_wheel;
    const float speed = 20;
    dBodySetLinearVel(w->body, 0, 0, -speed);  // forward along -z: the rider's right is +x
    touch(w, Vec3f(0, 0, 0));
    const Vec3f p = Vec3f::from(w->contact.point);
    const struct {
        int tick, drop;
        float side;  // of x: + right, - left
    } cases[] = {{4, 0, -1}, {4, 1, 1}, {5, 0, 1}, {5, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tick " << c.tick << " drop " << c.drop);
        race_session.tick = c.tick;
        roost_reset();
        roost_emit_wheel(w, 1, 2, float(2 * M_PI));
        const std::vector<RoostParticle> drops = thrown_particles();
        ASSERT_EQ(drops.size(), 2u);
        const Vec3f v = Vec3f::from(drops[size_t(c.drop)].velocity);
        EXPECT_GT(v.x * c.side, 0.0f);
        EXPECT_NEAR(v.y, std::fabs(v.x), 1e-3f) << "as far up as out";
        EXPECT_NEAR(v.z, 0.0f, 1e-3f) << "nothing along the path";
        EXPECT_LT(length(v), speed + 1e-3f);
        // Each drop starts its share of a tick further out along its own way.
        const Vec3f dir = Vec3f(c.side, 1, 0) * (speed / float(M_SQRT2));
        const Vec3f want = p + dir * (float(c.drop) / 128.0f / 2.0f);
        const Vec3f got = Vec3f::from(drops[size_t(c.drop)].position);
        EXPECT_NEAR(length(got - want), 0.0f, 1e-4f);
    }
}

// With the pool nearly full, the riders served first in a tick take what is
// left; the first rider changes every tick, so both riders' dirt flies.
TEST_F(Roost, WhenThePoolRunsShortTheRidersTakeTurnsAtWhatIsLeft) {
    g_roost.frequency = 400;
    dirt_ground(1);
    Bike* second = bike_create("crf250(2009)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bike_translate(second, 104, 0.2f, 64);
    race_session.bikes[1] = second;
    race_session.kinds[1] = RIDER_LOCAL;
    // Long flights far off: all but three particles stay in the air.
    RoostType rising = roost_type_default();
    rising.kind = ROOST_THROWN, rising.drag = 0;
    const float low[3] = {200, -50, 200}, up[3] = {0, 600, 0};
    for (int i = 0; i < ROOST_PARTICLES - 3; i++) ASSERT_EQ(roost_spawn(low, up, 0, rising), 1);
    double near[2] = {0, 0};
    for (int t = 0; t < 512; t++) {
        for (Bike* b : {race_session.bikes[0], second}) {
            bike_set_clutch(b, 1);
            bike_set_front_brake(b, 1);
            bike_set_throttle(b, t > 64 ? 1.0f : 0.0f);
        }
        race_tick();
        for (int i = g_roost.live_head; i != ROOST_NO_PARTICLE; i = g_roost.particles[i].next) {
            const Vec3f at = Vec3f::from(g_roost.particles[i].position);
            for (int k = 0; k < 2; k++)
                near[k] += length(at - Vec3f::from(dBodyGetPosition(race_session.bikes[k]->rear_wheel.body))) < 15;
        }
    }
    ASSERT_GT(near[0] + near[1], 500) << "dirt thrown";
    const double share = near[1] / (near[0] + near[1]);
    EXPECT_GT(share, 0.3) << "the second rider's share";
    EXPECT_LT(share, 0.7) << "the second rider's share";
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
