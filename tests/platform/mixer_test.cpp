// The software mixer with no device: volume tables and indexes, the buckets
// and the voice budget, resampling, zero crossings, looping and ending, the
// streaming write and the clipped output.
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds one block and the voices made on it. A test calls open before it makes a voice; TearDown
// frees the voices first and closes the block after them.
class Mixer : public ::testing::Test {
protected:
    // `limit` is the number of voices heard at once. A failed assertion in here leaves this helper
    // but does not stop the test that called it.
    void open(int stereo, int rate, int frames, int limit = 16) {
        ASSERT_TRUE(kobl_mix_block_open(&block, stereo, rate, frames, limit, 1));
    }
    void TearDown() override {
        // A test that frees its voices itself must also clear the vector, or they would be freed a
        // second time here.
        for (KoblVoice* v : voices) kobl_mix_sound_free(v);
        kobl_mix_block_close(&block);
    }
    // Rate 0 takes the samples as being at the block's own rate. A refused voice is returned as
    // null and not recorded for freeing.
    KoblVoice* voice(const std::vector<uint8_t>& samples, int rate = 0) {
        KoblVoice* v = kobl_mix_sound_create(&block, int(samples.size()), samples.data(), rate);
        if (v) voices.push_back(v);
        return v;
    }
    // Unless `value` is 128, such a voice stays on one side of the mid level and has no zero
    // crossing within its samples.
    KoblVoice* constant(int length, uint8_t value) { return voice(std::vector<uint8_t>(size_t(length), value)); }
    // Mixes one block, which moves the playing voices on, and returns a copy of the output: one
    // byte a frame in mono, left then right in stereo.
    std::vector<uint8_t> render() {
        kobl_mix_render_block(&block);
        return std::vector<uint8_t>(block.output, block.output + block.frames * (block.stereo ? 2 : 1));
    }
    // Half waves of `half` samples at 128 + a and 128 - a.
    static std::vector<uint8_t> square(int length, int half, int a) {
        std::vector<uint8_t> s(static_cast<size_t>(length));
        for (int i = 0; i < length; i++) s[size_t(i)] = uint8_t((i / half) % 2 == 0 ? 128 + a : 128 - a);
        return s;
    }
    KoblMixBlock block = {};
    std::vector<KoblVoice*> voices;
};

// Samples are unsigned around 128 and table entries are signed, so entry 128 is 0. Even the top
// index scales down a little: 255 gives 122 and 0 gives -123, which is why a single full-volume
// voice shows up as 250 or 5 in the tests below.
TEST(MixerTables, VolumeTablesScaleTheSignedSample) {
    EXPECT_EQ(kobl_mix_volume_table(31)[255], 122);
    EXPECT_EQ(kobl_mix_volume_table(31)[0], -123);
    EXPECT_EQ(kobl_mix_volume_table(31)[128], 0);
    for (int s = 128 - 32; s <= 128 + 32; s++) EXPECT_EQ(kobl_mix_volume_table(1)[s], 0) << s;
    EXPECT_EQ(kobl_mix_volume_table(1)[0], -3);
    EXPECT_EQ(kobl_mix_volume_table(16)[128 + 65], 32);
    EXPECT_EQ(kobl_mix_volume_table(16)[128 - 65], -32);
}

// Indexes run from 0 to 31. Pan shares the volume between the sides, and rounding can make them
// differ by one even when centred, as 16384 does with 7 and 8.
TEST(MixerTables, VolumeIndexesFromVolumeAndPan) {
    struct Case {
        int volume, pan, left, right;
    } cases[] = {
        {32767, 0, 15, 15},       // centred: half on each side
        {32767, -32768, 31, 0},   // a mono voice: all on its one channel
        {32767, 32767, 0, 31},    // hard right
        {16384, 0, 7, 8},
        {0, 0, 0, 0},
        {32767, -16384, 23, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kobl_mix_left_index(c.volume, c.pan), c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(kobl_mix_right_index(c.volume, c.pan), c.right) << c.volume << " " << c.pan;
    }
}

// Voices are summed as signed values, 128 is added, and the result is held within 0 to 255: 128 +
// 122 + 122 = 372 becomes 255, and 128 - 123 - 123 = -118 becomes 0.
TEST_F(Mixer, OutputIsTheClippedSumAroundTheMidLevel) {
    open(0, 22050, 64);
    kobl_mix_play(constant(1000, 255));
    for (uint8_t b : render()) ASSERT_EQ(b, 250);
    kobl_mix_play(constant(1000, 255));
    for (uint8_t b : render()) ASSERT_EQ(b, 255);  // 244 clips
    for (KoblVoice* v : voices) kobl_mix_sound_free(v);
    voices.clear();
    kobl_mix_play(constant(1000, 0));
    kobl_mix_play(constant(1000, 0));
    for (uint8_t b : render()) ASSERT_EQ(b, 0);  // -246 clips
    for (KoblVoice* v : voices) kobl_mix_stop(v);
    // This block is not checked, since a stopped voice need not fall silent at once; the one after
    // it must be at the mid level.
    render();
    for (uint8_t b : render()) ASSERT_EQ(b, 128);
}

// With a limit of one voice the louder is mixed alone. The quiet one holds samples of 0, so any
// share it had in the mix would pull the output below 250.
TEST_F(Mixer, TheBudgetHearsTheLoudestAndMovesTheRestOn) {
    open(0, 22050, 100, 1);
    KoblVoice* quiet = constant(1000, 0);
    KoblVoice* loud = constant(1000, 255);
    kobl_mix_set_volume(quiet, 16384);
    kobl_mix_play(loud);
    kobl_mix_play(quiet);
    for (uint8_t b : render()) ASSERT_EQ(b, 250);
    EXPECT_EQ(kobl_mix_position(quiet), 100);  // moved on silently
    EXPECT_EQ(kobl_mix_position(loud), 100);
}

// Both have the same volume, so the order of starting decides. The first voice would have given 5;
// 250 is the second.
TEST_F(Mixer, NewestFirstAmongEquals) {
    open(0, 22050, 32, 1);
    kobl_mix_play(constant(1000, 0));
    kobl_mix_play(constant(1000, 255));
    EXPECT_EQ(render()[0], 250);
}

// The new length is the old one times block rate over sample rate, rounded down: 100 x 22050 /
// 30000 = 73.5 gives 73. Samples are picked, not interpolated. Each input byte equals its own
// index, so the output shows which one was taken: at length 73, sample 3 is input 300 / 73 = 4.
TEST_F(Mixer, CreateResamplesToTheBlockRate) {
    open(0, 22050, 32);
    std::vector<uint8_t> in(100);
    for (int i = 0; i < 100; i++) in[size_t(i)] = uint8_t(i);
    KoblVoice* up = voice(in, 11025);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->samples->length, 200u);
    for (int k = 0; k < 200; k++) ASSERT_EQ(up->samples->bytes[k], k / 2) << k;
    KoblVoice* down = voice(in, 44100);
    ASSERT_EQ(down->samples->length, 50u);
    for (int k = 0; k < 50; k++) ASSERT_EQ(down->samples->bytes[k], 2 * k) << k;
    KoblVoice* odd = voice(in, 30000);  // 73 samples, input floor(k x 100 / 73)
    ASSERT_EQ(odd->samples->length, 73u);
    for (int k = 0; k < 73; k++) ASSERT_EQ(odd->samples->bytes[k], k * 100 / 73) << k;
    EXPECT_EQ(voice(in, 0)->samples->length, 100u);
}

TEST_F(Mixer, NothingToPlayIsRefused) {
    open(0, 22050, 32);
    uint8_t one = 200;
    EXPECT_EQ(kobl_mix_sound_create(&block, 0, &one, 0), nullptr);
    EXPECT_EQ(kobl_mix_sound_create(&block, 1, &one, 44100), nullptr);  // half a sample
}

// A change of level in the middle of a half wave would be heard as a click, so the old volume
// holds until the wave passes the mid level. Ten of the first 16 samples are gone, which leaves 6
// frames at the old level before the new one starts.
TEST_F(Mixer, AVolumeChangeWaitsForTheNextCrossing) {
    open(0, 22050, 10);
    KoblVoice* v = voice(square(1000, 16, 100));
    kobl_mix_play(v);
    render();  // 10 samples into the first half wave of 16
    kobl_mix_set_volume(v, 16384);
    std::vector<uint8_t> out = render();
    const int old_level = 128 + kobl_mix_volume_table(31)[228];
    const int new_level = 128 + kobl_mix_volume_table(15)[28];
    for (int f = 0; f < 6; f++) EXPECT_EQ(out[size_t(f)], old_level) << f;  // the rest of the half wave
    for (int f = 6; f < 10; f++) EXPECT_EQ(out[size_t(f)], new_level) << f;
}

// At its end the voice loses its playing flag, leaves the bucket list of its volume index and goes
// back to position 0. The 100th sample is not heard, so frame 99 is already at the mid level.
TEST_F(Mixer, ANonLoopingVoicePlaysAllButItsLastSampleThenEnds) {
    open(0, 22050, 150);
    KoblVoice* v = constant(100, 255);
    kobl_mix_play(v);
    std::vector<uint8_t> out = render();
    for (int f = 0; f < 150; f++) ASSERT_EQ(out[size_t(f)], f < 99 ? 250 : 128) << f;
    EXPECT_FALSE(v->flags & KOBL_VOICE_PLAYING);
    EXPECT_EQ(block.left_buckets[31], nullptr);
    EXPECT_EQ(kobl_mix_position(v), 0);
}

// A heard voice wraps one sample early, like the ending of a voice that does not loop, while a
// silent one is only counted on and wraps at its full length. After 250 frames that makes 52
// against 50.
TEST_F(Mixer, LoopingRepeatsEvery99FramesHeardAnd100Silent) {
    open(0, 22050, 250);
    KoblVoice* heard = constant(100, 200);
    KoblVoice* silent = constant(100, 200);
    for (KoblVoice* v : {heard, silent}) {
        kobl_mix_set_loop(v, 1);
        kobl_mix_play(v);
    }
    kobl_mix_set_volume(silent, 0);
    std::vector<uint8_t> out = render();
    for (uint8_t b : out) ASSERT_NE(b, 128);  // never ends
    EXPECT_EQ(kobl_mix_position(heard), 250 % 99);
    EXPECT_EQ(kobl_mix_position(silent), 250 % 100);
}

// A voice that is not heard (volume 0, or under the voice limit's louder
// one) moves on by the block's time at its own frequency, in whole samples,
// wrapping when it loops and ending when it does not.
TEST_F(Mixer, AnUnheardVoiceMovesOnAtItsOwnFrequency) {
    // The expected position is frames x frequency / 22050, rounded down and then wrapped at the
    // length: 150 frames at 44100 are 300 samples, which is 60 in a loop of 120. A voice that ends
    // goes back to 0.
    struct Case {
        const char* why;
        int length, loop, frequency, frames;
        bool under_limit;  // else volume 0
        int position;      // after one block
        bool playing;
    } cases[] = {
        {"half the rate", 1000, 1, 11025, 100, false, 50, true},
        {"twice the rate", 1000, 1, 44100, 100, false, 200, true},
        {"one and a half times", 1000, 1, 33075, 100, false, 150, true},
        {"whole samples", 1000, 1, 5000, 100, false, 22, true},  // 22.7
        {"wraps past the end", 120, 1, 44100, 150, false, 300 % 120, true},
        {"ends past the end", 120, 0, 44100, 150, false, 0, false},
        {"a louder voice heard", 1000, 1, 11025, 100, true, 50, true},
        {"a louder voice heard, twice the rate", 1000, 1, 44100, 100, true, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        open(0, 22050, c.frames, 1);
        KoblVoice* v = constant(c.length, 255);
        kobl_mix_set_loop(v, c.loop);
        kobl_mix_set_frequency(v, c.frequency);
        // At 16384 the voice would be audible by itself, so in these cases it is the limit of one
        // voice that keeps it out.
        kobl_mix_set_volume(v, c.under_limit ? 16384 : 0);
        kobl_mix_play(v);
        if (c.under_limit) kobl_mix_play(constant(1000, 0));
        std::vector<uint8_t> out = render();
        for (uint8_t b : out) ASSERT_EQ(b, c.under_limit ? 5 : 128);  // only the louder one, -123
        EXPECT_EQ(kobl_mix_position(v), c.position);
        EXPECT_EQ((v->flags & KOBL_VOICE_PLAYING) != 0, c.playing);
        // The next case opens the block again with its own frame count, so the voices go first and
        // the list is emptied.
        for (KoblVoice* x : voices) kobl_mix_sound_free(x);
        voices.clear();
        kobl_mix_block_close(&block);
    }
}

// Silenced in the middle of a half wave, a voice plays on to the crossing and
// skips only the frames left after it.
TEST_F(Mixer, ASilencedVoiceSkipsWhatIsLeftAfterTheCrossing) {
    open(0, 22050, 10);
    KoblVoice* v = voice(square(1000, 16, 100));
    kobl_mix_set_loop(v, 1);
    kobl_mix_set_frequency(v, 44100);
    kobl_mix_play(v);
    render();  // samples 0, 2, .. 18: 4 into the second half wave
    ASSERT_EQ(kobl_mix_position(v), 20);
    kobl_mix_set_volume(v, 0);
    std::vector<uint8_t> out = render();
    const int old_level = 128 + kobl_mix_volume_table(31)[28];
    for (int f = 0; f < 10; f++) EXPECT_EQ(out[size_t(f)], f < 6 ? old_level : 128) << f;  // samples 20 .. 30
    // The crossing is at sample 32. The 4 frames left in the block are skipped at 2 samples each,
    // which ends at 40.
    EXPECT_EQ(kobl_mix_position(v), 32 + 4 * 2);
}

// The step of 3 samples is longer than the whole loop, so wrapping never leaves room for a normal
// run of frames. What counts is that the call returns with a full block; the levels are not
// checked.
TEST_F(Mixer, AVoiceTooShortForItsFrequencyEndsThePass) {
    open(0, 22050, 64);
    KoblVoice* v = constant(2, 255);
    kobl_mix_set_loop(v, 1);
    kobl_mix_set_frequency(v, 22050 * 3);  // steps past both samples every frame
    kobl_mix_play(v);
    std::vector<uint8_t> out = render();  // returns: no endless loop under the lock
    EXPECT_EQ(out.size(), 64u);
    kobl_mix_set_frequency(v, 0);  // taken as 1
    EXPECT_EQ(v->frequency, 1);
    render();
}

// A heard voice at half rate ends at 49, where an unheard one at the same frequency is moved on by
// exactly 50. Twice the rate is a whole step of 2 and loses nothing.
TEST_F(Mixer, StepsAtHalfTheRateAndTwiceIt) {
    open(0, 22050, 100);
    KoblVoice* half = constant(1000, 255);
    KoblVoice* twice = constant(1000, 255);
    kobl_mix_set_frequency(half, 11025);
    kobl_mix_set_frequency(twice, 44100);
    kobl_mix_play(half);
    kobl_mix_play(twice);
    render();
    EXPECT_EQ(kobl_mix_position(half), 49);  // the fraction step is a little under half a sample
    EXPECT_EQ(kobl_mix_position(twice), 200);
}

// The third half wave has 8 samples left when the stop comes; they still sound, and the rest of
// the block is at the mid level. Playing again starts from the first sample and does not resume.
TEST_F(Mixer, StopEndsAtTheCrossingAndPlayRestarts) {
    open(0, 22050, 40);
    KoblVoice* v = voice(square(1000, 16, 100));
    kobl_mix_play(v);
    render();  // 40 frames: 8 into the third half wave
    kobl_mix_stop(v);
    std::vector<uint8_t> out = render();
    for (int f = 0; f < 40; f++) EXPECT_EQ(out[size_t(f)] != 128, f < 8) << f;
    EXPECT_FALSE(v->flags & KOBL_VOICE_PLAYING);
    EXPECT_EQ(kobl_mix_position(v), 0);
    kobl_mix_play(v);
    EXPECT_EQ(kobl_mix_position(v), 0);  // a restart is pending
    render();
    EXPECT_EQ(kobl_mix_position(v), 40);
}

// Pan -32768 puts the whole volume on the left, so the right bytes stay at 128. A centred voice
// has index 15 on both sides, and the two sides have to run out at the same frame.
TEST_F(Mixer, StereoPanAndBothSidesOfAnEndingVoice) {
    open(1, 22050, 120);
    KoblVoice* left = constant(1000, 255);
    kobl_mix_set_pan(left, -32768);
    EXPECT_EQ(left->right.volume_index, 0);
    kobl_mix_play(left);
    std::vector<uint8_t> out = render();
    for (int f = 0; f < 120; f++) {
        ASSERT_EQ(out[size_t(2 * f)], 250) << f;
        ASSERT_EQ(out[size_t(2 * f + 1)], 128) << f;
    }
    kobl_mix_stop(left);
    // Gives the stopped voice a block to finish in, so that it adds nothing to the levels measured
    // next.
    render();
    // A centred voice that runs out: each side plays up to its own end.
    KoblVoice* centred = constant(100, 255);
    kobl_mix_play(centred);
    out = render();
    const int level = 128 + kobl_mix_volume_table(15)[255];
    for (int f = 0; f < 120; f++) {
        ASSERT_EQ(out[size_t(2 * f)], f < 99 ? level : 128) << f;
        ASSERT_EQ(out[size_t(2 * f + 1)], f < 99 ? level : 128) << f;
    }
}

// A mono block holds pan at -32768 whatever is asked for, which gives the left index, its one
// channel, the full volume.
TEST_F(Mixer, MonoVoicesDoNotPan) {
    open(0, 22050, 16);
    KoblVoice* v = constant(100, 255);
    kobl_mix_set_pan(v, 20000);
    EXPECT_EQ(v->pan, -32768);
    EXPECT_EQ(v->left.volume_index, 31);
}

// The samples act as a ring. From 32700 there are 68 bytes to the end, so the other 232 land at
// the start and byte 232 keeps its old value. When the data is longer than the ring, the early
// bytes are skipped, but the write position still moves on by their number.
TEST_F(Mixer, WritesWrapAndKeepTheLastRingLengthBytes) {
    open(0, 22050, 16);
    KoblVoice* v = constant(32768, 128);
    std::vector<uint8_t> data(300);
    for (int i = 0; i < 300; i++) data[size_t(i)] = uint8_t(i % 250 + 1);
    kobl_mix_write(v, 300, data.data(), 32700);
    const uint8_t* ring = v->samples->bytes;
    for (int i = 0; i < 68; i++) ASSERT_EQ(ring[32700 + i], data[size_t(i)]) << i;
    for (int i = 0; i < 232; i++) ASSERT_EQ(ring[i], data[size_t(68 + i)]) << i;
    EXPECT_EQ(ring[232], 128);

    KoblVoice* small = constant(10, 128);
    kobl_mix_write(small, 25, data.data(), 3);  // the last 10 bytes, starting at (3 + 15) mod 10
    for (int i = 0; i < 10; i++) EXPECT_EQ(small->samples->bytes[(8 + i) % 10], data[size_t(15 + i)]) << i;
}

// The samples are held once with a count of their users, so what is written through one voice is
// heard through the other. Playing state belongs to each voice: starting b leaves a stopped.
TEST_F(Mixer, ADuplicateSharesTheSamplesAndPlaysOnItsOwn) {
    open(0, 22050, 16);
    KoblVoice* a = constant(100, 128);
    KoblVoice* b = kobl_mix_sound_duplicate(a);
    ASSERT_NE(b, nullptr);
    // The duplicate was not made through voice(), so it has to be recorded by hand for TearDown to
    // free it.
    voices.push_back(b);
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_EQ(a->samples->references, 2);
    uint8_t loud[100];
    for (uint8_t& s : loud) s = 255;
    kobl_mix_write(a, 100, loud, 0);
    kobl_mix_play(b);
    for (uint8_t x : render()) ASSERT_EQ(x, 250);
    EXPECT_FALSE(a->flags & KOBL_VOICE_PLAYING);
}

}  // namespace
