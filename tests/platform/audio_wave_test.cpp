// What the "dsnd" driver itself plays, heard through OpenAL's own wave file
// writer: the file is read back and its periods, levels and sides measured as
// the readback driver's output is.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "openal_wave.h"
#include "platform/audio.h"
#include "platform/audio_driver.h"
#include "platform_support.h"
#include "render/sound_measure.h"

namespace {

// A square wave of `period` samples at 128 + 72 and 128 - 72.
std::vector<uint8_t> square(int length, int period) {
    std::vector<uint8_t> s(size_t(length), 128);
    for (size_t i = 0; i < s.size(); i++) s[i] = uint8_t(int(i % size_t(period)) < period / 2 ? 200 : 56);
    return s;
}

class DsndWave : public ::testing::Test {
protected:
    void SetUp() override {
        wave_writer();
        device = kobl_audio_open(nullptr);
        if (!device) GTEST_SKIP() << "this OpenAL has no wave file writer: the \"dsnd\" output is not heard";
        ASSERT_TRUE(log.has_line("Sound driver \"dsnd\" started\n"));
    }
    void TearDown() override {
        if (device) kobl_audio_close(device);
    }
    // Plays what `run` starts for `ms`, closes the device and reads the file.
    template <class Run>
    Wave record(int ms, Run run) {
        KoblSound* s = run();
        EXPECT_NE(s, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kobl_sound_free(s);
        kobl_audio_close(device);
        device = nullptr;
        return read_wave(wave_writer().wave.string());
    }
    KoblSound* looping(const std::vector<uint8_t>& samples) {
        KoblSound* s = kobl_sound_create(device, int(samples.size()), samples.data(), 0);
        kobl_sound_set_loop(s, 1);
        return s;
    }
    LogCapture log;
    KoblAudioDevice* device = nullptr;
};

// A voice made at rate 0 plays 22050 samples a second until its frequency
// is set, and each side carries the volume and pan law
// applied to the 8-bit samples (each sample scaled and floored, as a sound
// buffer's level would).
TEST_F(DsndWave, PitchLevelAndSideOfAVoice) {
    struct Case {
        int frequency, volume, pan;  // frequency 0: never set
        double period;               // output frames
    } cases[] = {
        {0, 32767, 0, 128},
        {44100, 32767, 0, 64},            // twice the voice's rate: 64 samples in 64 frames
        {22050, 32767, 0, 128},
        {88200, 32767, 0, 32},
        {33075, 32767, 0, 64 * 4 / 3.0},  // resampled
        {44100, 32767, 32767, 64},        // hard right
        {44100, 32767, -32767, 64},       // hard left
        {44100, 20000, 16000, 64},
        {44100, 8000, -6000, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, volume " << c.volume << ", pan " << c.pan);
        if (!device) device = kobl_audio_open(nullptr);
        ASSERT_NE(device, nullptr);
        Wave w = record(300, [&] {
            KoblSound* s = looping(square(32768, 64));
            if (c.frequency) kobl_sound_set_frequency(s, c.frequency);
            kobl_sound_set_volume(s, c.volume);
            kobl_sound_set_pan(s, c.pan);
            kobl_sound_play(s);
            return s;
        });
        ASSERT_EQ(w.channels, 2);
        ASSERT_EQ(w.rate, WAVE_RATE);
        const std::vector<int16_t> frames = steady(w);
        ASSERT_GT(frames.size(), 2u * 4096) << w.samples.size() << " samples";
        const KoblDsLaw law = kobl_ds_law(c.volume, c.pan);
        for (int channel = 0; channel < 2; channel++) {
            SCOPED_TRACE(channel ? "right" : "left");
            const int gain = channel ? law.gain_right : law.gain_left;
            const int high = ((72 * gain) >> 8) * 256, low = ((-72 * gain) >> 8) * 256;
            const std::vector<double> s = wave_side(frames, channel);
            if (c.period == std::floor(c.period)) {
                // Unresampled: every frame is one of the two scaled samples,
                // or silence where the source ran dry for a moment.
                int other = 0, silent = 0;
                for (size_t i = size_t(channel); i < frames.size(); i += 2) {
                    const int x = frames[i];
                    if (x == 0 && high != 0) silent++;
                    else if (x != high && x != low) other++;
                }
                EXPECT_EQ(other, 0);
                EXPECT_LT(silent, int(s.size() / 20));
            }
            const double expected_level = (high - low) / 2.0 / 256.0;
            EXPECT_NEAR(sound_mean_level(s), expected_level, 0.06 * expected_level + 0.01);
            if (gain == 0) continue;
            double strength = 0;
            const size_t lag = sound_best_lag(s, size_t(c.period * 0.75), size_t(c.period * 1.25), 2048, &strength);
            EXPECT_NEAR(double(lag), c.period, 0.5);
            EXPECT_GT(strength, 0.9);
            // Half a period on, the opposite half wave: not a shorter period.
            EXPECT_LT(sound_correlation(s, size_t(std::lround(c.period / 2)), 2048), -0.8);
        }
    }
}

// The engine sounds write their samples into a playing voice just ahead of
// where it plays: what is written there is what is heard.
TEST_F(DsndWave, SamplesWrittenAheadOfAPlayingVoiceAreHeard) {
    Wave w = record(500, [&] {
        KoblSound* s = looping(std::vector<uint8_t>(32768, 128));
        kobl_sound_set_frequency(s, 44100);
        kobl_sound_play(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<uint8_t> wave = square(32768 - 4410, 100);
        kobl_sound_write(s, int(wave.size()), wave.data(), kobl_sound_position(s) + 4410);
        return s;
    });
    // Silence until the write, then the square wave: heard 0.1 s after the
    // write at the latest, its period 100 frames.
    size_t first = 0;
    while (first < w.samples.size() && w.samples[first] == 0) first++;
    ASSERT_LT(first, w.samples.size()) << "nothing heard";
    EXPECT_GT(first / 2, size_t(WAVE_RATE / 20)) << "heard before it was written";
    const std::vector<int16_t> frames = steady(w);
    ASSERT_GT(frames.size(), 2u * 4096);
    for (int channel = 0; channel < 2; channel++) {
        const std::vector<double> s = wave_side(frames, channel);
        EXPECT_NEAR(sound_mean_level(s), 36, 2) << channel;
        double strength = 0;
        EXPECT_EQ(sound_best_lag(s, 75, 125, 2048, &strength), 100u) << channel;
    }
}

}  // namespace
