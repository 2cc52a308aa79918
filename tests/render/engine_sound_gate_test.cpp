// A full starting gate as the player hears it: robots revving on the gates of
// rabbithill from the start to the drop, every engine updated as the main
// loop does at 64 frames a second with the default volume (gain 1), heard
// from the chase camera behind the middle rider and mixed a tick at a time
// by the readback driver at the capture's rate. Every level on that road is
// the engine sound's and the mixer's own (the presets, the distance law, the
// volume buckets, the 8-bit clipping of the sum), and so are the engine
// speeds the bikes' torque curves give; the race's random numbers are seeded
// so that each run hears the same gate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/random.h"
#include "platform/audio.h"
#include "race/race_fixture.h"
#include "render/camera_state.h"
#include "render/engine_sound.h"
#include "render/view.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"

namespace {

constexpr int RATE = 88320, BLOCK = 690;

// What each second of the gate sounded like: the share of output bytes at
// full scale (0 or 255) and the mean distance from silence.
struct Second {
    int full = 0, bytes = 0;
    double level = 0;
    double full_share() const { return bytes ? double(full) / bytes : 0.0; }
    double mean_level() const { return bytes ? level / bytes : 0.0; }
};

class GateSound : public RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        device = kobl_audio_open_readback(nullptr, RATE, BLOCK);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        free_voices();
        kobl_audio_close(device);
        RaceFixture::TearDown();
    }
    static void free_voices() {
        for (EngineVoice& ev : engine_voices) {
            kobl_sound_free(ev.voice);
            ev.voice = nullptr;
        }
    }
    // The chase camera of a player on the bike: 10 ft behind its centre and
    // 5 ft up, looking at it.
    static CameraState chase(const Bike* b) {
        dBodyID frame = bike_get_frame_body(b);
        const Vec3d c = body_point_world(frame, Vec3d{0, 2.52, 0.52});
        const Vec3d back = body_axis(frame, 2);
        const double h = std::hypot(back.x, back.z);
        CameraState cam;
        const float centre[3] = {float(c.x), float(c.y), float(c.z)};
        cam.eye[0] = float(c.x + back.x / h * 10);
        cam.eye[1] = float(c.y + 5);
        cam.eye[2] = float(c.z + back.z / h * 10);
        view_look_at(cam.eye, centre, cam.rotation);
        return cam;
    }
    // Robots on `count` gates around gate 20 (slot 19), heard from behind
    // slot 19 until the gates drop: one record per second of race time.
    std::vector<Second> hear_the_gate(int count) {
        int lineup[RACE_MAX_RIDERS] = {};
        for (int i = 0; i < count; i++) lineup[19 - count / 2 + i] = 2;
        race_session.tick = 0;
        rng_seed(2024);
        EXPECT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
        srand(11);
        for (int s = 0; s < RACE_MAX_RIDERS; s++)
            if (race_session.bikes[s]) engine_sound_init_voice(&engine_voices[s], race_session.bikes[s], device);
        std::vector<Second> seconds(size_t(race_session.gate_drop_tick / 128 + 1));
        const Bike* viewed = race_session.bikes[19];
        EXPECT_NE(viewed, nullptr);
        if (!viewed) return {};
        while (race_session.tick < race_session.gate_drop_tick) {
            race_tick();
            if (race_session.tick % 2 == 0) {
                const CameraState cam = chase(viewed);
                for (int s = 0; s < RACE_MAX_RIDERS; s++)
                    if (race_session.bikes[s]) engine_sound_update(race_session.bikes[s], &engine_voices[s], 1.0f, cam);
            }
            const uint8_t* block = kobl_audio_readback(device);
            Second& sec = seconds[size_t(race_session.tick / 128)];
            for (int i = 0; i < 2 * BLOCK; i++) {
                sec.full += block[i] == 0 || block[i] == 255;
                sec.level += std::abs(block[i] - 128);
                sec.bytes++;
            }
        }
        free_voices();
        race_free_riders();
        return seconds;
    }
    static std::string describe(const std::vector<Second>& seconds) {
        std::string s;
        char one[48];
        for (size_t i = 0; i < seconds.size(); i++) {
            snprintf(one, sizeof one, " %zu s: %.2f %% full, level %.1f;", i, 100 * seconds[i].full_share(),
                     seconds[i].mean_level());
            s += one;
        }
        return s;
    }
    KoblAudioDevice* device = nullptr;
};

// From 6 s on the robots hold full throttle on the gate, every engine free
// at the top of its curves, and the sum keeps clear of full scale. Before
// that the engines idle at the lowest firing rate, where the four-stroke's
// echo rings loudest, and rev in bursts: the first seconds of a full gate do
// reach full scale at these levels.
TEST_F(GateSound, HeldThrottleOnAFullGateKeepsTheMixClearOfFullScale) {
    struct Case {
        int field;
        double most_full;           // share of a second's bytes at full scale
        double level_lo, level_hi;  // mean distance from silence
    } cases[] = {
        {6, 0.0015, 14, 22},
        {12, 0.01, 21, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.field << " robots");
        const std::vector<Second> seconds = hear_the_gate(c.field);
        ASSERT_GE(seconds.size(), 13u);
        for (size_t s = 6; s + 1 < seconds.size(); s++) {
            EXPECT_LE(seconds[s].full_share(), c.most_full) << "second " << s << ":" << describe(seconds);
            EXPECT_GE(seconds[s].mean_level(), c.level_lo) << "second " << s << ":" << describe(seconds);
            EXPECT_LE(seconds[s].mean_level(), c.level_hi) << "second " << s << ":" << describe(seconds);
        }
    }
}

}  // namespace
