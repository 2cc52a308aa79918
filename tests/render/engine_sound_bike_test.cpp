// The engine sound of a bike from the simulation, through the readback
// driver: the preset follows the model, the firing rate the engine speed,
// and the pan the bike's side of the camera.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "render/camera_state.h"
#include "render/engine_sound.h"
#include "ride.h"
#include "sound_measure.h"

namespace {

constexpr int RATE = 88320, BLOCK = 690;

class EngineSoundBike : public Ride {
protected:
    void SetUp() override {
        Ride::SetUp();
        flat_ground();
        device = kobl_audio_open_readback(nullptr, RATE, BLOCK);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        kobl_sound_free(ev.voice);
        kobl_audio_close(device);
        Ride::TearDown();
    }
    // The bike held at full throttle and the given engine speed; an update
    // every other tick, one block a tick.
    std::vector<uint8_t> record(Bike* b, float rpm, const CameraState& cam, int ticks) {
        srand(3);
        engine_sound_init_voice(&ev, b, device);
        b->throttle = 1.0f;
        b->engine_speed = float(rpm / BIKE_RPM_PER_RAD_S);
        std::vector<uint8_t> out;
        for (int t = 0; t < ticks; t++) {
            if (t % 2 == 0) engine_sound_update(b, &ev, 1.0f, cam);
            const uint8_t* block = kobl_audio_readback(device);
            out.insert(out.end(), block, block + 2 * BLOCK);
        }
        return out;
    }
    // A camera 20 ft behind the bike (which faces -z) and a little above.
    CameraState behind(const Bike* b) {
        CameraState cam;
        Vec3d p = frame_pos(b);
        cam.eye[0] = float(p.x);
        cam.eye[1] = float(p.y + 2);
        cam.eye[2] = float(p.z + 20);
        return cam;
    }
    KoblAudioDevice* device = nullptr;
    EngineVoice ev = {};
};

TEST_F(EngineSoundBike, TheModelChoosesThePreset) {
    Bike* four = add_bike(0, 0, "crf250(2009)", 8);
    Bike* two = add_bike(20, 0, "cr125", 8);
    engine_sound_init_voice(&ev, four, device);
    EXPECT_EQ(ev.preset, engine_preset_four_stroke());
    kobl_sound_free(ev.voice);
    engine_sound_init_voice(&ev, two, device);
    EXPECT_EQ(ev.preset, engine_preset_two_stroke());
}

TEST_F(EngineSoundBike, ATwoStrokeAt6000RpmFiresAHundredTimesASecond) {
    Bike* b = add_bike(0, 0, "cr125", 8);
    std::vector<double> s = sound_side(record(b, 6000, behind(b), 128), 0, 64 * BLOCK);
    const double period = RATE / 100.0;
    double strength = 0;
    size_t lag = sound_best_lag(s, size_t(period * 0.8), size_t(period * 1.2), RATE / 8, &strength);
    EXPECT_GE(double(lag), period * 32 / 33 - 0.01 * period);
    EXPECT_LE(double(lag), period * 1.01);
    EXPECT_GT(strength, 0.5);
}

TEST_F(EngineSoundBike, TheCameraHearsTheBikeOnItsSide) {
    Bike* b = add_bike(0, 0, "crf250(2009)", 8);
    CameraState cam = behind(b);
    cam.eye[0] -= 15;  // the bike is now to the camera's right
    std::vector<uint8_t> out = record(b, 5000, cam, 64);
    double left = sound_mean_level(sound_side(out, 0, 32 * BLOCK));
    double right = sound_mean_level(sound_side(out, 1, 32 * BLOCK));
    EXPECT_GT(right, 1.0);
    EXPECT_GT(right, left * 1.5);
}

}  // namespace
