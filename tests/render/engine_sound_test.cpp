// The engine sound: its arithmetic as tables, and the whole road through the
// readback driver, measured from the mixed output (firing period, pan,
// distance, silence).
#include "render/engine_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/digest.h"
#include "platform/audio.h"
#include "render/camera_state.h"
#include "sound_measure.h"

namespace {

TEST(EngineSoundArithmetic, WriteLengths) {
    struct Case {
        uint32_t play, write;
        int due;
    } cases[] = {
        {0, 4410, 0},         // a fresh voice: nothing due yet
        {735, 4410, 735},     // one frame at 60 per second
        {735, 5145, 0},
        {10000, 4410, 8820},  // a stall: at most 0.2 s
        {100, 32000, 5278},   // across the end of the ring
        {30000, 2000, 8820},  // the write position fell behind playback: catch up, 0.2 s at a time
    };
    for (const Case& c : cases) EXPECT_EQ(engine_sound_samples_due(c.play, c.write), c.due) << c.play << " " << c.write;
}

TEST(EngineSoundArithmetic, ByteConversion) {
    struct Case {
        float s;
        int byte;
    } cases[] = {{0.0f, 127}, {1.0f, 254}, {-1.0f, 0}, {2.0f, 255}, {-2.0f, 0}, {0.5f, 191}, {-0.5f, 64},
                 {NAN, 0}, {INFINITY, 255}};
    for (const Case& c : cases) EXPECT_EQ(engine_sound_byte(c.s), c.byte) << c.s;
}

TEST(EngineSoundArithmetic, PresetTapsAndTableEnds) {
    const int four[8] = {387, 378, 369, 359, 349, 338, 327, 316};
    const int two[8] = {247, 243, 238, 233, 227, 221, 214, 207};
    const EnginePreset* f = engine_preset_four_stroke();
    const EnginePreset* t = engine_preset_two_stroke();
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(f->echo_taps[k], 32768 - four[k]) << k;
        EXPECT_EQ(t->echo_taps[k], 32768 - two[k]) << k;
    }
    const float end = float((std::fabs(std::sin(0.5246)) - 0.5) * 0.5);
    EXPECT_NEAR(f->wavetable[0], end, 1e-6);
    EXPECT_NEAR(f->wavetable[1023], end, 1e-6);  // |sin| of 3 pi later
    EXPECT_NEAR(f->wavetable[128], (std::fabs(std::sin(3 * M_PI * 128 / 1023 + 0.5246)) - 0.5) * 0.5 +
                                       std::sin(16 * M_PI * 128 / 1023) * (1 - 4.0 * 128 / 1023), 1e-5);
    EXPECT_EQ(t->wavetable[0], 0.0f);
    EXPECT_EQ(t->wavetable[1023], 0.0f);
    EXPECT_EQ(t->wavetable[300], 0.0f);  // past the first quarter
    EXPECT_GT(std::fabs(t->wavetable[40]), 0.5f);
    EXPECT_EQ(f->firings_per_revolution, 0.5f);
    EXPECT_EQ(t->firings_per_revolution, 1.0f);
    EXPECT_EQ(f->echo_gain, -0.85f);
    EXPECT_EQ(t->echo_gain, 0.75f);
}

TEST(EngineSoundArithmetic, FiringFrequency) {
    const EnginePreset& f = *engine_preset_four_stroke();
    const EnginePreset& t = *engine_preset_two_stroke();
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, 6000, 0), 50.0f);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(t, 6000, 0), 100.0f);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, 6000, 1), 50.0f * 33 / 32);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, 0, 0.5f), 20.0f);  // stalled: ticks over slowly
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, -3000, 0), 20.0f);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, NAN, 0), 20.0f);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, 1e9f, 0), 44100 / 4.0f);
    EXPECT_FLOAT_EQ(engine_sound_firing_frequency(f, INFINITY, 0), 44100 / 4.0f);
}

TEST(EngineSoundArithmetic, DopplerGuard) {
    const double c = 1140.63;
    const double bike[3] = {0, 0, 0}, eye[3] = {100, 0, 0}, still[3] = {0, 0, 0};
    struct Case {
        double source_vx, listener_vx, ratio;
    } cases[] = {
        {0, 0, 1.0},
        {c / 2, 0, 2.0},        // coming at half the speed of sound
        {-c / 2, 0, 1 / 1.5},   // going away
        {c, 0, 8.0},            // at the speed of sound: capped, not dropped
        {2 * c, 0, 8.0},        // faster still
        {0, -c / 2, 1.5},       // the listener coming
        {NAN, 0, 1.0},
    };
    for (const Case& k : cases) {
        const double vs[3] = {k.source_vx, 0, 0}, vl[3] = {k.listener_vx, 0, 0};
        EXPECT_NEAR(engine_sound_doppler_ratio(bike, vs, eye, vl), k.ratio, 1e-9) << k.source_vx << " " << k.listener_vx;
    }
    const double fast[3] = {500, 0, 0};
    EXPECT_EQ(engine_sound_doppler_ratio(bike, fast, bike, still), 1.0);  // at the camera
}

TEST(EngineSoundArithmetic, Placement) {
    CameraState cam;  // at the origin, right axis +x, looking down -z
    const double still[3] = {0, 0, 0};
    struct Case {
        double x, y, z;
        float gain;
        int frequency, volume, pan;
    } cases[] = {
        {0, 0, 0, 1.0f, 44100, 32767, 0},          // at the camera: pitch unchanged, centred
        {0.01, 0, 0, 1.0f, 44100, 32767, 0},       // still closer than 1/32 ft
        {0, 0, -1, 1.0f, 44100, 32767, 0},         // within a foot
        {0, 0, -49, 1.0f, 44100, 16384, 0},        // half the volume at 49 ft
        {0, 0, -97, 1.0f, 44100, 10922, 0},        // a third at 97 ft
        {10, 0, 0, 1.0f, 44100, 27593, 32767},     // on the right
        {-10, 0, 0, 0.5f, 44100, 13797, -32767},   // on the left, at half gain
        {0, 0, -1, 0.0f, 44100, 0, 0},
        {0, 0, -1, 3.0f, 44100, 32767, 0},          // clamped
        {0, 0, -1, NAN, 44100, 0, 0},
    };
    for (const Case& k : cases) {
        const double p[3] = {k.x, k.y, k.z};
        EnginePlacement out = engine_sound_placement(p, still, cam, k.gain);
        EXPECT_EQ(out.frequency, k.frequency) << k.x << " " << k.z;
        EXPECT_EQ(out.volume, k.volume) << k.x << " " << k.z << " gain " << k.gain;
        EXPECT_EQ(out.pan, k.pan) << k.x << " " << k.z;
    }
    const double p[3] = {100, 0, 0}, coming[3] = {-1140.63 * 2, 0, 0};
    EXPECT_EQ(engine_sound_placement(p, coming, cam, 1.0f).frequency, 8 * 44100);
}

// --- through the readback driver ------------------------------------------------

constexpr int RATE = 88320, BLOCK = 690;

class EngineSoundOutput : public ::testing::Test {
protected:
    void SetUp() override {
        device = kobl_audio_open_readback(nullptr, RATE, BLOCK);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        kobl_sound_free(ev.voice);
        kobl_audio_close(device);
    }
    // One update every other tick (64 frames a second), one block a tick.
    std::vector<uint8_t> record(const EngineBikeState& bike, const CameraState& cam, float gain, int ticks,
                                const EnginePreset* preset) {
        srand(7);
        engine_sound_init_voice(&ev, nullptr, device);
        ev.preset = preset;
        std::vector<uint8_t> out;
        for (int t = 0; t < ticks; t++) {
            if (t % 2 == 0) engine_sound_update_from(&ev, bike, gain, cam);
            const uint8_t* block = kobl_audio_readback(device);
            out.insert(out.end(), block, block + 2 * BLOCK);
        }
        return out;
    }
    static EngineBikeState bike_at(float rpm, double x, double z) {
        return EngineBikeState{{rpm, 10.0f, 1.0f}, {x, 0, z}, {0, 0, 0}};
    }
    // The firing period is the expected one, within the jitter of up to 1/32
    // faster; and the signal does not repeat at half of it.
    void expect_firing_period(float rpm, const EnginePreset* preset, double hz) {
        CameraState cam;
        std::vector<double> s = sound_side(record(bike_at(rpm, 0, 0), cam, 1.0f, 128 * 3 / 2, preset), 0, 128 * BLOCK / 2);
        const double period = RATE / hz;
        const size_t n = size_t(RATE / 4);
        ASSERT_GT(s.size(), n + size_t(period * 1.2));
        double strength = 0, half = 0;
        size_t lag = sound_best_lag(s, size_t(period * 0.8), size_t(period * 1.2), n, &strength);
        sound_best_lag(s, size_t(period * 0.4), size_t(period * 0.6), n, &half);
        EXPECT_GE(double(lag), period * 32 / 33 - 0.01 * period) << rpm << " rpm";
        EXPECT_LE(double(lag), period * 1.01) << rpm << " rpm";
        EXPECT_GT(strength, 0.6) << rpm << " rpm";
        EXPECT_LT(half, strength - 0.2) << rpm << " rpm";
    }
    KoblAudioDevice* device = nullptr;
    EngineVoice ev = {};
};

TEST_F(EngineSoundOutput, FiringPeriodFollowsRpmAndStrokes) {
    expect_firing_period(6000, engine_preset_four_stroke(), 50);
}

TEST_F(EngineSoundOutput, TwoStrokeFiresTwiceAsOften) {
    expect_firing_period(6000, engine_preset_two_stroke(), 100);
}

TEST_F(EngineSoundOutput, HalfTheRpmHalfTheRate) {
    expect_firing_period(3000, engine_preset_four_stroke(), 25);
}

TEST_F(EngineSoundOutput, ABikeOnTheRightIsLouderOnTheRight) {
    CameraState cam;
    std::vector<uint8_t> out = record(bike_at(6000, 10, 0), cam, 1.0f, 64, engine_preset_four_stroke());
    double left = sound_mean_level(sound_side(out, 0, 32 * BLOCK)), right = sound_mean_level(sound_side(out, 1, 32 * BLOCK));
    EXPECT_GT(right, 5.0);
    EXPECT_LT(left, right * 0.1);
}

TEST_F(EngineSoundOutput, FortyNineFeetIsHalfAsLoudAsOne) {
    CameraState cam;
    std::vector<uint8_t> near = record(bike_at(6000, 0, -1), cam, 1.0f, 64, engine_preset_four_stroke());
    kobl_sound_free(ev.voice);
    std::vector<uint8_t> far = record(bike_at(6000, 0, -49), cam, 1.0f, 64, engine_preset_four_stroke());
    double ratio = sound_mean_level(sound_side(far, 0, 32 * BLOCK)) / sound_mean_level(sound_side(near, 0, 32 * BLOCK));
    // Volume 16384 against 32767: buckets 7 and 15 of the mixer.
    EXPECT_NEAR(ratio, 7.0 / 15.0, 0.05);
}

TEST_F(EngineSoundOutput, GainZeroIsSilence) {
    CameraState cam;
    std::vector<uint8_t> out = record(bike_at(6000, 0, -1), cam, 0.0f, 64, engine_preset_four_stroke());
    for (uint8_t b : out) ASSERT_EQ(b, 128);
}

TEST_F(EngineSoundOutput, EachBlockIsOneTickOfTheVoice) {
    CameraState cam;
    engine_sound_init_voice(&ev, nullptr, device);
    engine_sound_update_from(&ev, bike_at(6000, 0, -1), 1.0f, cam);
    kobl_audio_readback(device);  // the restart lands
    int last = kobl_sound_position(ev.voice);
    for (int t = 0; t < 20; t++) {
        kobl_audio_readback(device);
        int now = kobl_sound_position(ev.voice);
        int moved = (now - last + 32768) % 32768;
        EXPECT_TRUE(moved == 344 || moved == 345) << moved;  // 690 frames at 44100 / 88320
        last = now;
    }
}

// The whole road from the synthesis to the mixed bytes, exact: a fixed seed,
// a bike ahead and to the right at part throttle, pulling little torque (so
// some firings misfire), one update every other tick. Any change to the
// pulses, the echo, the misfires' draw, the byte conversion, the placement
// or the mixer's tables and steps changes these bytes; pin them again only
// for a change meant to be heard.
TEST_F(EngineSoundOutput, AFixedSeedGivesTheSameBytesToTheSample) {
    struct Frame {
        size_t frame;
        int left, right;
    };
    struct Case {
        const EnginePreset* preset;
        float rpm, torque, throttle;
        const char* digest;   // of all 96 blocks
        Frame frames[4];      // a few of block 48's frames, to show what changed
    } cases[] = {
        {engine_preset_four_stroke(), 7000, 1.0f, 0.6f, "3708a62d10efa853f1069d869785cc4c12f6acc5",
         {{33120, 127, 125}, {33314, 143, 155}, {33508, 136, 144}, {33605, 121, 114}}},
        {engine_preset_two_stroke(), 9000, -1.0f, 0.3f, "3bc47e77ebafd5146467128d188e18a781cef4da",
         {{33120, 129, 130}, {33508, 132, 135}, {33702, 124, 120}, {33799, 128, 128}}},
    };
    CameraState cam;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset == engine_preset_two_stroke() ? "two-stroke" : "four-stroke");
        const EngineBikeState bike{{c.rpm, c.torque, c.throttle}, {6, 0, -20}, {0, 0, 30}};
        const std::vector<uint8_t> out = record(bike, cam, 0.8f, 96, c.preset);
        kobl_sound_free(ev.voice);
        ev.voice = nullptr;
        for (const Frame& f : c.frames) {
            EXPECT_EQ(out[2 * f.frame], f.left) << "frame " << f.frame;
            EXPECT_EQ(out[2 * f.frame + 1], f.right) << "frame " << f.frame;
        }
        EXPECT_EQ(digest_hex(out), c.digest);
    }
}

TEST_F(EngineSoundOutput, WithoutADeviceThereIsNoVoice) {
    EngineVoice quiet;
    engine_sound_init_voice(&quiet, nullptr, nullptr);
    EXPECT_EQ(quiet.voice, nullptr);
    EXPECT_EQ(quiet.write_position, uint32_t(ENGINE_LEAD));
    EXPECT_EQ(quiet.firing_frequency, 10.0f);
    EXPECT_EQ(quiet.volume_scale, 1.0f);
    EXPECT_EQ(quiet.preset, engine_preset_four_stroke());
    CameraState cam;
    engine_sound_update_from(&quiet, bike_at(6000, 0, 0), 1.0f, cam);  // does nothing
    EXPECT_EQ(quiet.write_position, uint32_t(ENGINE_LEAD));
}

}  // namespace
