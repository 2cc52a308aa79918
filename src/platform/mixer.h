// The layer's software mixer: pure code with no device, shared by the
// "waveout" and readback drivers. Voices hold unsigned 8-bit samples at the
// block's rate; a playing voice's channel entries sit in 32 volume buckets so
// that only the loudest `voice_limit` entries are heard, newest first among
// equals; volume changes and restarts wait for the next crossing of 128 so
// they do not click; the sum is clipped to 8 bits. All arithmetic is integer.
//
// The mixer has no lock. The "waveout" driver calls every function here with
// its mixer lock held (the audio thread renders under the same lock); the
// readback driver calls them from the main thread only.
#pragma once
#include <cstdint>

enum { KOBL_MIX_BUCKETS = 32 };

struct KoblVoice;

struct KoblChannelEntry {
    KoblVoice* voice;
    KoblChannelEntry* next;
    KoblChannelEntry* prev;
    uint32_t position;  // sample offset
    uint32_t fraction;  // of a sample, 32 bits
    int volume_index;   // 0..31: the bucket it is in
    int applied_index;  // 0..31: the index it was last rendered with
};

struct KoblMixBlock {
    uint8_t* output;  // frames bytes (mono) or frames x 2, left then right
    int32_t* left;
    int32_t* right;  // stereo only
    int voice_limit;  // most channel entries heard per block
    int stereo;
    int rate;    // output frames per second
    int frames;  // per block
    KoblChannelEntry* left_buckets[KOBL_MIX_BUCKETS];   // newest first
    KoblChannelEntry* right_buckets[KOBL_MIX_BUCKETS];  // stereo voices only
    void* storage;  // what kobl_mix_block_open allocated
};

struct KoblSampleRecord {
    int references;
    uint32_t length;
    uint8_t* bytes;
};

enum {
    KOBL_VOICE_LOOP = 1,
    KOBL_VOICE_PLAYING = 2,  // its entries are in the buckets
    KOBL_VOICE_STEREO = 4,
    KOBL_VOICE_RESTART = 8,
    KOBL_VOICE_ENDED = 16,    // stop requested, or the end reached in an earlier pass
    KOBL_VOICE_RAN_OUT = 32,  // a non-looping voice reached its end in this block
};

struct KoblVoice {
    KoblChannelEntry left, right;
    KoblMixBlock* block;
    int output_rate;
    int frequency;  // at least 1
    int volume;     // 0..32767
    int pan;        // -32768..32767; -32768 for a mono voice
    int flags;
    KoblSampleRecord* samples;
};

// Fills the block and allocates its accumulators and, with own_output, its
// output bytes in one piece (frames x 10 bytes for stereo). 0 when memory runs
// out or the rate or frames are not positive.
int kobl_mix_block_open(KoblMixBlock* block, int stereo, int rate, int frames, int voice_limit, int own_output);
void kobl_mix_block_close(KoblMixBlock* block);

// The sample table of volume index v (1..31): the scaled signed value of each
// unsigned sample byte.
const int8_t* kobl_mix_volume_table(int v);
// The bucket of each side: left ((32767 - pan) x volume) >> 26, right
// (volume x (pan + 32768)) >> 26.
int kobl_mix_left_index(int volume, int pan);
int kobl_mix_right_index(int volume, int pan);

// A voice of the samples resampled from `rate` to the block's rate (rate 0:
// taken as they are). Null when the resampled length is 0 or memory runs out.
KoblVoice* kobl_mix_sound_create(KoblMixBlock* block, int length, const uint8_t* samples, int rate);
KoblVoice* kobl_mix_sound_duplicate(KoblVoice* voice);
void kobl_mix_sound_free(KoblVoice* voice);
void kobl_mix_play(KoblVoice* voice);
void kobl_mix_stop(KoblVoice* voice);
void kobl_mix_set_frequency(KoblVoice* voice, int frequency);
void kobl_mix_set_volume(KoblVoice* voice, int volume);
void kobl_mix_set_pan(KoblVoice* voice, int pan);
void kobl_mix_set_loop(KoblVoice* voice, int loop);
int kobl_mix_position(const KoblVoice* voice);
void kobl_mix_write(KoblVoice* voice, int length, const uint8_t* bytes, int offset);
// The placement of a streaming write into a ring of c bytes: of more than c
// bytes only the last c are written (the offset moving on with them), the start
// is the offset modulo c, and what runs past the end wraps to the start.
void kobl_mix_ring_write(uint8_t* ring, uint32_t c, int length, const uint8_t* bytes, int offset);
// Mixes every playing voice of the block into its output.
void kobl_mix_render_block(KoblMixBlock* block);
