// The engine sound on the "dsnd" driver, heard through OpenAL's wave file
// writer: updated in real time, about 60 frames a second, it writes ahead of
// the play position the driver reports, and what comes out fires at the
// engine's rate on the bike's side of the camera.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/openal_wave.h"
#include "render/camera_state.h"
#include "render/engine_sound.h"
#include "render/sound_measure.h"

namespace {

class EngineSoundDsnd : public ::testing::Test {
protected:
    void SetUp() override {
        wave_writer();
        device = kobl_audio_open(nullptr);
        if (!device) GTEST_SKIP() << "this OpenAL has no wave file writer: the \"dsnd\" output is not heard";
    }
    void TearDown() override {
        if (device) kobl_audio_close(device);
    }
    // The bike held at the engine speed, updated every 16 ms for `ms`.
    Wave record(const EngineBikeState& bike, const EnginePreset* preset, int ms) {
        srand(7);
        EngineVoice& ev = engine_voices[0];
        engine_sound_init_voice(&ev, nullptr, device);
        ev.preset = preset;
        CameraState cam;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            engine_sound_update_from(&ev, bike, 1.0f, cam);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        kobl_sound_free(ev.voice);
        ev.voice = nullptr;
        kobl_audio_close(device);
        device = nullptr;
        return read_wave(wave_writer().wave.string());
    }
    KoblAudioDevice* device = nullptr;
};

TEST_F(EngineSoundDsnd, FiresAtTheEngineRateOnTheBikesSide) {
    struct Case {
        const EnginePreset* preset;
        float rpm;
        double x, hz;  // the bike's side of the camera, firings a second
    } cases[] = {
        {engine_preset_four_stroke(), 6000, 10, 50},
        {engine_preset_two_stroke(), 6000, -10, 100},
        {engine_preset_four_stroke(), 3000, 10, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rpm << " rpm, " << c.hz << " Hz at x " << c.x);
        if (!device) device = kobl_audio_open(nullptr);
        ASSERT_NE(device, nullptr);
        const EngineBikeState bike{{c.rpm, 10.0f, 1.0f}, {c.x, 0, 0}, {0, 0, 0}};
        const std::vector<int16_t> frames = steady(record(bike, c.preset, 900));
        const std::vector<double> near = wave_side(frames, c.x > 0 ? 1 : 0), far = wave_side(frames, c.x > 0 ? 0 : 1);
        const double period = WAVE_RATE / c.hz;
        const size_t n = size_t(WAVE_RATE / 4);
        ASSERT_GT(near.size(), n + size_t(period * 1.2));
        EXPECT_GT(sound_mean_level(near), 5.0);
        EXPECT_LT(sound_mean_level(far), sound_mean_level(near) * 0.1);
        double strength = 0, half = 0;
        const size_t lag = sound_best_lag(near, size_t(period * 0.8), size_t(period * 1.2), n, &strength);
        sound_best_lag(near, size_t(period * 0.4), size_t(period * 0.6), n, &half);
        // Within the jitter of up to 1/32 faster, and not at half the period.
        EXPECT_GE(double(lag), period * 32 / 33 - 0.01 * period);
        EXPECT_LE(double(lag), period * 1.01);
        EXPECT_GT(strength, 0.6);
        EXPECT_LT(half, strength - 0.2);
    }
}

}  // namespace
