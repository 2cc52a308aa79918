// The audio drivers behind the game's calls: no driver current, the readback
// driver, the choice and its options, "waveout" on SDL's dummy device and
// "dsnd" on OpenAL's null device.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform_support.h"

namespace {

// Fixture for the driver tests. Whatever `device` holds at the end is closed, so a test that
// closes it itself must set it to null or to a newly opened one. The environment variables that
// steer the drivers are cleared afterwards, so each test starts from the defaults.
class Audio : public ::testing::Test {
protected:
    void options(const char* text) {
        setenv("KOBL_OPTIONS", text, 1);
        // The reset has to follow the change of the variable, so that the next option lookup works
        // from the new text.
        kobl_options_reset();
    }
    void TearDown() override {
        if (device) kobl_audio_close(device);
        unsetenv("KOBL_OPTIONS");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("ALSOFT_DRIVERS");
        kobl_options_reset();
    }
    // A square wave of 32 samples at 200 and 32 at 56, which is 72 either side of the silent value
    // 128. It loops so that the voice cannot run out while a test watches its position. The caller
    // frees it.
    KoblSound* looping_voice() {
        std::vector<uint8_t> samples(32768, 128);
        for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t(i % 64 < 32 ? 200 : 56);
        KoblSound* s = kobl_sound_create(device, int(samples.size()), samples.data(), 0);
        kobl_sound_set_loop(s, 1);
        kobl_sound_play(s);
        return s;
    }
    LogCapture log;
    KoblAudioDevice* device = nullptr;
};

TEST_F(Audio, WithNoDriverEveryCallDoesNothing) {
    uint8_t samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(kobl_sound_create(nullptr, 4, samples, 0), nullptr);
    // A failed create returns null, so the game may go on with that pointer: playing, writing and
    // freeing are no-ops and the position reads 0.
    KoblSound* none = nullptr;
    kobl_sound_play(none);
    kobl_sound_set_volume(none, 100);
    kobl_sound_write(none, 4, samples, 0);
    kobl_sound_free(none);
    EXPECT_EQ(kobl_sound_position(none), 0);
    EXPECT_EQ(kobl_audio_readback(nullptr), nullptr);
    EXPECT_EQ(kobl_audio_update(nullptr), 0);
    kobl_audio_close(nullptr);
}

TEST_F(Audio, EveryDriverFillsTheWholeTable) {
    for (const KoblAudioDriver* d : {&kobl_ds_driver, &kobl_wo_driver, &kobl_rb_driver})
        EXPECT_TRUE(kobl_audio_driver_complete(*d)) << d->name;
    // A copy of a full table with a single entry removed shows that one missing function is enough
    // to be refused.
    KoblAudioDriver gap = kobl_rb_driver;
    gap.set_pan = nullptr;
    EXPECT_FALSE(kobl_audio_driver_complete(gap));
}

TEST_F(Audio, ReadbackGivesWholeBlocksOfSilenceAndIsCurrentOnce) {
    device = kobl_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.has_line("Opening readback audio...\n"));
    EXPECT_TRUE(log.has_line("Audio opened!\n"));
    // While one driver is current, neither way of opening gives a second device.
    EXPECT_EQ(kobl_audio_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(kobl_audio_open(nullptr), nullptr);
    // 690 samples make a block of 1380 bytes, two for each sample. With no voice playing, every
    // byte is 128, the midpoint of unsigned 8-bit sound, and repeated calls keep giving full
    // blocks.
    for (int call = 0; call < 3; call++) {
        const uint8_t* block = kobl_audio_readback(device);
        ASSERT_NE(block, nullptr);
        std::vector<uint8_t> bytes(block, block + 1380);  // the sanitizer build checks the extent
        for (uint8_t b : bytes) ASSERT_EQ(b, 128);
    }
    EXPECT_EQ(kobl_audio_update(device), 1);
    kobl_audio_close(device);
    // The closed pointer is overwritten at once, so TearDown closes the new device, or nothing if
    // the open failed.
    device = kobl_audio_open_readback(nullptr, 22050, 100);  // closed, so it opens again
    EXPECT_NE(device, nullptr);
}

// A rate of 0 and a block of 0 samples are each refused, with a log line instead of a device.
TEST_F(Audio, ReadbackRefusesAnEmptyBlock) {
    EXPECT_EQ(kobl_audio_open_readback(nullptr, 88320, 0), nullptr);
    EXPECT_EQ(kobl_audio_open_readback(nullptr, 0, 690), nullptr);
    EXPECT_TRUE(log.has_line("Malloc failed\n"));
}

TEST_F(Audio, BothDriversSwitchedOffMeansNoSound) {
    // The readback driver is no fallback here: with both others off, the open returns null.
    options("[dsnd:off][waveout:off]");
    EXPECT_EQ(kobl_audio_open(nullptr), nullptr);
}

TEST_F(Audio, RateOptionKeptToASaneRange) {
    // Text that is no number, a rate too low such as 0 or 63, and 3000000000, which does not fit a
    // 32-bit int, all give the default 22050 and a log line. A missing option gives the same rate
    // silently.
    struct Case {
        const char* options;
        int rate;
        bool unrecognised;
    } cases[] = {
        {"", 22050, false},
        {"[sound-rate:44100]", 44100, false},
        {"[sound-rate:fast]", 22050, true},
        {"[sound-rate:0]", 22050, true},
        {"[sound-rate:63]", 22050, true},
        {"[sound-rate:3000000000]", 22050, true},
        {"[sound-rate:192000]", 192000, false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a complaint logged for an earlier option text is
        // not counted again.
        LogCapture fresh;
        options(c.options);
        EXPECT_EQ(kobl_audio_option_rate(), c.rate) << c.options;
        EXPECT_EQ(fresh.has_line("unrecognized setting for sound-rate\n"), c.unrecognised) << c.options;
    }
}

TEST_F(Audio, MixaheadInFragmentsOfA64thSecond) {
    // The option is in milliseconds: 125 * 64 / 1000 gives 8 fragments, which is also the default.
    // The result is kept within 1 to 32, so 1 ms still gives one fragment and 1000 ms gives 32
    // instead of 64. The largest int must end at 32 too, though multiplying it by 64 would
    // overflow 32 bits.
    struct Case {
        const char* options;
        int fragments;
    } cases[] = {
        {"", 8}, {"[sound-mixahead:125]", 8}, {"[sound-mixahead:1]", 1},
        {"[sound-mixahead:1000]", 32}, {"[sound-mixahead:-40]", 1}, {"[sound-mixahead:2147483647]", 32},
    };
    for (const Case& c : cases) {
        options(c.options);
        EXPECT_EQ(kobl_audio_option_mixahead_fragments(), c.fragments) << c.options;
    }
}

TEST(DsndLaw, LevelsAndPanFromVolumeAndPan) {
    // Full volume in the centre has level 16383, about half of the 32766 reached at either end of
    // the pan. At the ends the pan value is 10000 or -10000 and the far side is silent; volume 0
    // silences both sides.
    struct Case {
        int volume, pan, level, pan_value;
        bool left_silent, right_silent;
    } cases[] = {
        {32767, 0, 16383, 0, false, false},
        {32767, 32767, 32766, 10000, true, false},
        {32767, -32767, 32766, -10000, false, true},
        {0, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        KoblDsLaw law = kobl_ds_law(c.volume, c.pan);
        EXPECT_EQ(law.level, c.level) << c.volume << " " << c.pan;
        EXPECT_EQ(law.pan_value, c.pan_value) << c.volume << " " << c.pan;
        EXPECT_EQ(law.gain_left == 0, c.left_silent) << c.volume << " " << c.pan;
        EXPECT_EQ(law.gain_right == 0, c.right_silent) << c.volume << " " << c.pan;
    }
    KoblDsLaw centred = kobl_ds_law(32767, 0);
    EXPECT_NEAR(centred.gain_left, 128, 1);  // half the amplitude: about -6 dB
    EXPECT_EQ(centred.gain_left, centred.gain_right);
    // Panned fully to one side, that side's gain is 256, twice the 128 of the centre.
    EXPECT_EQ(kobl_ds_law(32767, 32767).gain_right, 256);
}

// Fragments flow when a looping voice's play position moves on.
void expect_position_moves(KoblSound* s) {
    int first = kobl_sound_position(s);
    // Waits up to 100 * 10 ms, about a second, but stops as soon as the position changes, so a
    // working driver costs little time.
    for (int i = 0; i < 100 && kobl_sound_position(s) == first; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kobl_sound_position(s), first);
}

TEST_F(Audio, WaveoutOnTheDummyDeviceRunsAndClosesPromptly) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Switching dsnd off leaves waveout as the one to open, and the log lines below must repeat
    // the rate and mixahead given here.
    options("[dsnd:off][sound-rate:44100][sound-mixahead:125]");
    device = kobl_audio_open(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.has_line("Opening waveOut audio...\n"));
    EXPECT_TRUE(log.has_line("Waveout rate: 44100\n"));
    EXPECT_TRUE(log.has_line("Waveout channels: 16\n"));
    EXPECT_TRUE(log.has_line("Waveout mixahead: 125\n"));
    EXPECT_TRUE(log.has_line("Sound driver \"waveout\" started\n"));
    KoblSound* s = looping_voice();
    ASSERT_NE(s, nullptr);
    expect_position_moves(s);
    EXPECT_EQ(kobl_audio_open(nullptr), nullptr);  // one driver at a time
    kobl_sound_free(s);

    auto start = std::chrono::steady_clock::now();
    kobl_audio_close(device);
    // Cleared before the checks that follow, so that TearDown does not close the device a second
    // time.
    device = nullptr;
    // The close has to be quick, yet the audio thread's last line must already be in the log
    // afterwards, so it cannot return while the thread is still running.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(log.has_line("Audio thread begin\n"));
    EXPECT_TRUE(log.has_line("Closing audio\n"));
    EXPECT_TRUE(log.has_line("Audio thread end\n"));
}

TEST_F(Audio, WaveoutWithoutADeviceFailsCleanly) {
    // SDL knows no driver of this name, and with dsnd off there is no other choice to fall back
    // on.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    options("[dsnd:off]");
    EXPECT_EQ(kobl_audio_open(nullptr), nullptr);
    EXPECT_TRUE(log.has_line("No audio device\n"));
}

TEST_F(Audio, DsndOnOpenAlsNullDevicePlaysAndCloses) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    // No options are set here, so this also shows that dsnd is taken ahead of waveout when both
    // are allowed.
    device = kobl_audio_open(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.has_line("Sound driver \"dsnd\" started\n"));
    KoblSound* s = looping_voice();
    ASSERT_NE(s, nullptr);
    kobl_sound_set_frequency(s, 44100);
    kobl_sound_set_pan(s, 16000);
    expect_position_moves(s);
    KoblSound* copy = kobl_sound_duplicate(s);
    EXPECT_NE(copy, nullptr);
    // The duplicate is freed on its own; the original must still stop and report position 0
    // afterwards.
    kobl_sound_free(copy);
    kobl_sound_stop(s);
    EXPECT_EQ(kobl_sound_position(s), 0);
    kobl_sound_free(s);
}

}  // namespace
