// Rabbithill's thrown dirt as a player sees it: a race of six from the gates,
// the player on a strong throttle, seen from the seat and from a chase eye
// behind and above the player just after the drop and on the straight. The
// dirt is what differs between a frame and the same frame with the
// particles hidden: a spray low behind the wheels, not a cloud over the
// riders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "render/bike_draw.h"
#include "render/camera_state.h"
#include "render/gl_fixture.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/roost.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "sim/track_objects.h"
#include "support/tmpdir.h"

namespace {

struct Seen {
    int dirt = 0;  // pixels the particles change
    int high = 0;  // of those, in the top third of the view
};

class RoostGl : public GlTest {
protected:
    RoostGl() { width_ = 640, height_ = 480; }
    void SetUp() override {
        GlTest::SetUp();
        static bool ode_ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ode_ready);
        race_session = RaceSession{};
        physics_world_create();
        setenv("XDG_DATA_HOME", home.file("xdg").c_str(), 1);
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) { return "rabbithill"; };
        hooks.calendar_time = [](void*) { return int64_t(1234567890123LL); };
        race_hooks_install(&hooks);
        race_install_sim_hooks();
        render_fill_sim_hooks();
        g_roost = RoostPool{};
        g_roost.frequency = 250;  // the "Roost Density" a player starts with
        view_set_projection(float(width_), float(height_));
    }
    void TearDown() override {
        race_free_riders();
        if (g_track.name) track_free();
        g_track.name = nullptr;
        race_session.track_loaded = 0;
        race_hooks_install(nullptr);
        dJointGroupDestroy(contact_group);
        dWorldDestroy(physics_world);
        contact_group = nullptr, physics_world = nullptr;
        race_session = RaceSession{};
        g_roost = RoostPool{};
        sim_race_hooks = SimRaceHooks{};
        sim_render_hooks = SimRenderHooks{};
        vfs_reset();
        GlTest::TearDown();
    }
    void ride_until(float seconds_after_drop) {
        RaceSession& r = race_session;
        Bike* player = r.bikes[0];
        while (r.tick < r.gate_drop_tick + int(seconds_after_drop * 128)) {
            const int riding = r.tick >= r.gate_drop_tick;
            bike_set_clutch(player, riding ? 1.0f : 0.0f);
            bike_set_throttle(player, riding ? 0.7f : 0.0f);  // the most that keeps the front down
            race_tick();
        }
    }
    void draw(bool chase) {
        Bike* bike = race_session.bikes[0];
        if (!chase) return render_rider_view(bike->bodies[BIKE_BODY_RIDER], 0);
        const BodyFrame f = body_frame(bike->bodies[BIKE_BODY_FRAME]);
        float eye[3], target[3];
        // Behind (the frame's +z) and above the bike, looking at its seat.
        for (int k = 0; k < 3; k++) {
            eye[k] = f.position[k] + f.rotation[3 * k + 2] * 10.0f;
            target[k] = f.position[k];
        }
        eye[1] += 4.5f, target[1] += 1.0f;
        render_view_from_to(eye, target);
    }
    // The frame with and without the particles (their billboards hidden).
    Seen look(bool chase, const char* name) {
        GrowArray<Billboard>& list = g_track.objects.billboards;
        const int particles = std::min<int>(ROOST_PARTICLES, list.count);
        for (int n = 0; n < 4; n++) draw(chase);
        capture(name);
        const std::vector<unsigned char> with = frame_;
        std::vector<unsigned> textures(static_cast<size_t>(particles));
        for (int i = 0; i < particles; i++) textures[size_t(i)] = list[i].texture, list[i].texture = 0;
        draw(chase);
        read_frame();
        for (int i = 0; i < particles; i++) list[i].texture = textures[size_t(i)];
        Seen s;
        std::vector<unsigned char> marked = with;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
                const int d = std::abs(with[i] - frame_[i]) + std::abs(with[i + 1] - frame_[i + 1]) +
                              std::abs(with[i + 2] - frame_[i + 2]);
                if (d <= 12) continue;
                marked[i] = 255, marked[i + 1] = 0, marked[i + 2] = 255;
                s.dirt++;
                s.high += y >= height_ * 2 / 3;
            }
        // Where the dirt is, in magenta, for a person judging the frame.
        frame_ = marked;
        save_frame((std::string(name) + "_dirt").c_str());
        return s;
    }
    TempDir home;
};

TEST_F(RoostGl, ThrownDirtIsASprayLowBehindTheWheelsFromTheSeatAndTheChaseEye) {
    int lineup[RACE_MAX_RIDERS] = {1, 2, 2, 2, 2, 2};
    ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
    Bike* player = race_session.bikes[0];
    bike_set_auto_shift(player, 1);
    bike_set_auto_dab(player, 1);
    for (int n = 0; n < 30; n++) draw(true);  // the ground textures fill in over frames
    const int area = width_ * height_;
    // The field launching from the gates (the robots beside the player
    // spin their wheels), then the player on the straight at about 40 and
    // 65 ft/s.
    const struct {
        float seconds;
        const char *seat, *chase;
        bool thrown;  // dirt in the chase eye's view
    } moments[] = {{1.0f, ".start_seat", ".start_chase", true},
                   {3.0f, ".straight_seat", ".straight_chase", false},
                   {5.0f, ".fast_seat", ".fast_chase", false}};
    for (const auto& m : moments) {
        ride_until(m.seconds);
        SCOPED_TRACE(::testing::Message() << m.seconds << " s after the drop, " << g_roost.live_count << " particles");
        const Seen seat = look(false, m.seat), chase = look(true, m.chase);
        EXPECT_LT(seat.dirt, area / 50) << "from the seat";
        EXPECT_LT(chase.dirt, area / 50) << "from the chase eye";
        EXPECT_LE(seat.high, area / 1000) << "dirt over the horizon, seen from the seat";
        EXPECT_LE(chase.high, area / 1000) << "dirt high over the riders, seen from the chase eye";
        if (m.thrown) {
            EXPECT_GT(chase.dirt, area / 1000) << "the dirt thrown is seen";
        }
    }
}

}  // namespace
