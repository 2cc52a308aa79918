// What the "dsnd" driver itself plays, heard through OpenAL's own wave file
// writer: the file is read back and its periods, levels and sides measured as
// the readback driver's output is. OpenAL reads its configuration once per
// process, so this binary has its own: the writer at 44100 frames a second,
// 16-bit stereo, nothing between the mix and the file (no dither, no
// limiter), one file that each run writes anew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform_support.h"
#include "render/sound_measure.h"
#include "support/tmpdir.h"

namespace {

constexpr int OUTPUT_RATE = 44100;  // the writer's, below

// The process's OpenAL configuration and the file its writer fills, made
// before the first OpenAL call and removed at exit.
struct WaveWriter {
    std::filesystem::path dir, conf, wave;
    WaveWriter() {
        dir = std::filesystem::path(RL_TEST_TMP_DIR) / ("openal-wave-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        conf = dir / "alsoft.conf";
        wave = dir / "out.wav";
        std::ofstream(conf) << "[general]\n"
                               "drivers = wave\n"
                               "frequency = 44100\n"
                               "channels = stereo\n"
                               "sample-type = int16\n"
                               "period_size = 256\n"
                               "dither = false\n"
                               "output-limiter = false\n"
                               "hrtf = false\n"
                               "[wave]\n"
                               "file = " + wave.string() + "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveWriter() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const WaveWriter& wave_writer() {
    static const WaveWriter writer;
    return writer;
}

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
int le16(const std::string& s, size_t at) { return int(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// The file's 16-bit stereo frames, left then right; empty when it is not
// such a file.
struct Wave {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};
Wave read_wave(const std::string& path) {
    Wave w;
    const std::string f = read_file(path);
    if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return w;
    for (size_t at = 12; at + 8 <= f.size();) {
        const std::string id = f.substr(at, 4);
        size_t size = le32(f, at + 4);
        at += 8;
        if (size > f.size() - at) size = f.size() - at;  // a header the writer never finished
        if (id == "fmt " && size >= 16) {
            w.channels = le16(f, at + 2);
            w.rate = int(le32(f, at + 4));
            w.bits = le16(f, at + 14);
        } else if (id == "data") {
            if (w.bits != 16) return w;
            for (size_t i = 0; i + 1 < size; i += 2) w.samples.push_back(int16_t(le16(f, at + i)));
        }
        at += size + (size & 1);
    }
    return w;
}

// The frames heard steadily: from a little after the first sound to a little
// before the end (the writer's last update may be part silence).
std::vector<int16_t> steady(const Wave& w) {
    size_t first = 0;
    while (first < w.samples.size() && w.samples[first] == 0) first++;
    first = (first & ~size_t(1)) + 2 * 2048;
    const size_t end = w.samples.size() > 2 * 1024 ? w.samples.size() - 2 * 1024 : 0;
    if (first >= end) return {};
    return std::vector<int16_t>(w.samples.begin() + long(first), w.samples.begin() + long(end));
}

// One side as the readback measures take it, in units of an 8-bit sample.
std::vector<double> side(const std::vector<int16_t>& frames, int channel) {
    std::vector<double> s;
    for (size_t i = size_t(channel); i < frames.size(); i += 2) s.push_back(frames[i] / 256.0);
    return s;
}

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
        ASSERT_EQ(w.rate, OUTPUT_RATE);
        const std::vector<int16_t> frames = steady(w);
        ASSERT_GT(frames.size(), 2u * 4096) << w.samples.size() << " samples";
        const KoblDsLaw law = kobl_ds_law(c.volume, c.pan);
        for (int channel = 0; channel < 2; channel++) {
            SCOPED_TRACE(channel ? "right" : "left");
            const int gain = channel ? law.gain_right : law.gain_left;
            const int high = ((72 * gain) >> 8) * 256, low = ((-72 * gain) >> 8) * 256;
            const std::vector<double> s = side(frames, channel);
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
    EXPECT_GT(first / 2, size_t(OUTPUT_RATE / 20)) << "heard before it was written";
    const std::vector<int16_t> frames = steady(w);
    ASSERT_GT(frames.size(), 2u * 4096);
    for (int channel = 0; channel < 2; channel++) {
        const std::vector<double> s = side(frames, channel);
        EXPECT_NEAR(sound_mean_level(s), 36, 2) << channel;
        double strength = 0;
        EXPECT_EQ(sound_best_lag(s, 75, 125, 2048, &strength), 100u) << channel;
    }
}

}  // namespace
