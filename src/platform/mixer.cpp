/*
 * Mixes any number of 8-bit unsigned sounds into blocks of 8-bit output, one channel entry at a
 * time. A voice owns a left and a right entry; while it plays, these sit in the block's lists,
 * bucketed by volume index, and both entries read one reference-counted sample record. Control
 * calls mostly set flags or move entries between buckets, and the next kobl_mix_render_block acts
 * on them: it clears the accumulators, adds entries from the loudest bucket down, retires finished
 * voices and clamps the sums to bytes. Nothing here locks, so callers must keep control calls and
 * rendering of the same block from overlapping.
 */
#include "platform/mixer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Per volume index 1..31 the signed value of each unsigned sample byte; index 0
// is never heard and has no table of its own (all zero).
struct VolumeTables {
    int8_t table[KOBL_MIX_BUCKETS][256];
};

// Maps 127, 128 and 129 all to 0, because the magnitude is reduced by one before scaling. At v =
// 31, byte 255 gives 126 * 31 / 32 = 122 and byte 0, handled apart, gives -123.
int8_t scaled_sample(int s, int v) {
    int d = s - 128;
    if (d == 0) return 0;
    if (d == -128) return int8_t(-(127 * v / 32));
    int magnitude = (d < 0 ? -d : d) - 1;
    int scaled = magnitude * v / 32;
    return int8_t(d < 0 ? -scaled : scaled);
}

// The tables are built on the first call and shared by all blocks; C++ makes that initialisation
// happen once even if threads race to it.
const VolumeTables& volume_tables() {
    static const VolumeTables tables = [] {
        VolumeTables t = {};
        for (int v = 1; v < KOBL_MIX_BUCKETS; v++)
            for (int s = 0; s < 256; s++) t.table[v][s] = scaled_sample(s, v);
        return t;
    }();
    return tables;
}

// --- bucket lists -----------------------------------------------------------

void link_entry(KoblChannelEntry** heads, KoblChannelEntry* e) {
    // The new entry goes to the head, so among equally loud entries the latest linked is rendered
    // first and gets the budget first.
    KoblChannelEntry*& head = heads[e->volume_index];
    e->prev = nullptr;
    e->next = head;
    if (head) head->prev = e;
    head = e;
}

// Relies on volume_index still being the value the entry was linked with: for a head entry it
// picks the list whose head is replaced.
void unlink_entry(KoblChannelEntry** heads, KoblChannelEntry* e) {
    if (e->prev)
        e->prev->next = e->next;
    else
        heads[e->volume_index] = e->next;
    if (e->next) e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

// A mono voice links only its left entry; unlink_voice tests the same flag, so the stereo flag
// must not change while the voice is linked.
void link_voice(KoblVoice* v) {
    link_entry(v->block->left_buckets, &v->left);
    if (v->flags & KOBL_VOICE_STEREO) link_entry(v->block->right_buckets, &v->right);
}

void unlink_voice(KoblVoice* v) {
    unlink_entry(v->block->left_buckets, &v->left);
    if (v->flags & KOBL_VOICE_STEREO) unlink_entry(v->block->right_buckets, &v->right);
}

// Call this only while the voice is out of the buckets, since the indexes tell unlink_entry which
// list an entry is in.
void compute_indexes(KoblVoice* v) {
    v->left.volume_index = kobl_mix_left_index(v->volume, v->pan);
    v->right.volume_index = kobl_mix_right_index(v->volume, v->pan);
}

// --- rendering one channel entry --------------------------------------------

// The position's advance per output frame: whole samples and a 32-bit fraction.
struct FrameStep {
    uint32_t whole, fraction;
};

// The fraction is in units of 1/2^32 and rounds down. At 33075 over 22050, whole is 1 and the
// fraction is 11025 * 97391 * 2 = 2147471550, just under one half.
FrameStep frame_step(const KoblVoice* v) {
    uint32_t f = uint32_t(v->frequency), r = uint32_t(v->output_rate);
    return FrameStep{f / r, uint32_t(uint64_t(f % r) * (0x80000000u / r) * 2)};
}

// The carry out of the 32-bit fraction becomes one extra sample. The position is not wrapped here,
// so callers check it against the length.
void advance(KoblChannelEntry* e, FrameStep step) {
    uint64_t fraction = uint64_t(e->fraction) + step.fraction;
    e->fraction = uint32_t(fraction);
    e->position += step.whole + uint32_t(fraction >> 32);
}

// The state that the phases of one entry share within a block: each phase fills acc from done
// onwards and leaves the rest to the next.
struct EntryPass {
    KoblChannelEntry* e;
    const uint8_t* bytes;
    uint32_t length;
    int loop;
    FrameStep step;
    int32_t* acc;
    int frames;
    int done;
    bool ran_out;  // a non-looping voice reached its end
};

// Keeps playing with the old table until the signal crosses 128, so that a
// change of volume or a restart lands where it cannot click.
void zero_crossing_phase(EntryPass* p, const int8_t* table) {
    KoblChannelEntry* e = p->e;
    // Only the top bit matters: bytes from 128 up are one side, lower ones the other. The position
    // must be below the length on entry.
    const uint8_t side = p->bytes[e->position] & 0x80;
    while (p->done < p->frames && e->position < p->length && (p->bytes[e->position] & 0x80) == side) {
        p->acc[p->done++] += table[p->bytes[e->position]];
        advance(e, p->step);
    }
    // Reaching the end also finishes the phase, crossing or not; a looping voice then goes on from
    // its first sample.
    if (e->position >= p->length) {
        e->position = 0;
        e->fraction = 0;
        if (!p->loop) p->ran_out = true;
    }
}

// An entry that is not heard moves on by the time of the frames left.
void skip_frames(EntryPass* p, const KoblVoice* v) {
    KoblChannelEntry* e = p->e;
    // With 100 frames left, a frequency of 11025 and an output rate of 22050, the position moves
    // on by 50 samples. The product is taken in 64 bits before the division.
    uint64_t offset = e->position + uint64_t(p->frames - p->done) * uint32_t(v->frequency) / uint32_t(v->output_rate);
    if (offset >= p->length) {
        if (p->loop) {
            offset %= p->length;
        } else {
            p->ran_out = true;
            offset = 0;
        }
    }
    e->position = uint32_t(offset);
    e->fraction = 0;
}

// Renders in passes of the frames that fit before the last sample. The last
// sample of each pass is never played, so a looping voice of n samples at the
// output rate repeats every n - 1 frames: that is how the mixer has always
// looped and what the voices written for it expect.
void render_audible(EntryPass* p, const int8_t* table, const KoblVoice* v) {
    KoblChannelEntry* e = p->e;
    while (p->done < p->frames) {
        const uint32_t start = e->position;
        // 64 bits: the samples left times a high rate does not fit in 32.
        uint64_t fit = uint64_t(p->length - start - 1) * uint32_t(v->output_rate) / uint32_t(v->frequency);
        if (fit > uint64_t(p->frames - p->done)) fit = uint64_t(p->frames - p->done);
        // fit leaves one sample of room, so even with a leftover fraction the position stays
        // inside the samples and the loop needs no bounds check.
        for (uint64_t i = 0; i < fit; i++) {
            p->acc[p->done++] += table[p->bytes[e->position]];
            advance(e, p->step);
        }
        if (p->done == p->frames) break;
        if (fit == 0 && start == 0) break;  // too short for its frequency: it could never move on
        // A looping voice keeps its fraction across the wrap; only a voice that ends clears it.
        e->position = 0;
        if (!p->loop) {
            e->fraction = 0;
            p->ran_out = true;
            break;
        }
    }
    if (e->position >= p->length) e->position = 0;
}

// Runs up to two phases: first the old volume until a zero crossing, if the volume changes or the
// voice restarts, then the new volume or silence for the frames left. An ended voice gets target 0
// and only the first phase.
void render_entry(KoblChannelEntry* e, int32_t* acc, int frames, int audible) {
    KoblVoice* v = e->voice;
    const int ended = v->flags & KOBL_VOICE_ENDED;
    const int restart = v->flags & KOBL_VOICE_RESTART;
    EntryPass p = {e, v->samples->bytes, v->samples->length, v->flags & KOBL_VOICE_LOOP, frame_step(v), acc, frames,
                   0, false};
    const int target = audible && !ended ? e->volume_index : 0;
    const int applied = e->applied_index;
    if (applied > 0 && (target != applied || restart)) zero_crossing_phase(&p, volume_tables().table[applied]);
    // Set even when no crossing came before the block ended, so the old volume lasts at most one
    // block more.
    e->applied_index = target;
    if (restart) {
        e->position = 0;
        e->fraction = 0;
        p.ran_out = false;  // a new play starts over whatever ran out
    }
    if (!ended && !p.ran_out && p.done < frames) {
        if (target == 0)
            skip_frames(&p, v);
        else
            render_audible(&p, volume_tables().table[target], v);
    }
    // Each side ends on its own: the other channel of a stereo voice still
    // plays up to its end in this block.
    if (p.ran_out) v->flags |= KOBL_VOICE_RAN_OUT;
}

// Loudest buckets first, left and right entries taken in turn; the budget
// decides which are heard, the rest only move on.
void render_buckets(KoblMixBlock* block) {
    // The budget counts channel entries, not voices: a heard stereo voice uses two. With a limit
    // of 3 and two centred stereo voices, both left entries and one right entry are heard. Bucket
    // 0 costs nothing.
    int budget = block->voice_limit;
    for (int bucket = KOBL_MIX_BUCKETS - 1; bucket >= 0; bucket--) {
        KoblChannelEntry* l = block->left_buckets[bucket];
        KoblChannelEntry* r = block->stereo ? block->right_buckets[bucket] : nullptr;
        while (l || r) {
            if (l) {
                int audible = budget > 0 && bucket != 0;
                render_entry(l, block->left, block->frames, audible);
                budget -= audible;
                l = l->next;
            }
            if (r) {
                int audible = budget > 0 && bucket != 0;
                render_entry(r, block->right, block->frames, audible);
                budget -= audible;
                r = r->next;
            }
        }
    }
}

// After the block: restarts are done, the right side follows the left, and
// voices that ended leave the buckets.
void finish_voices(KoblMixBlock* block) {
    // Walking the left lists reaches every playing voice once, since mono and stereo voices alike
    // link their left entry there.
    for (int bucket = 0; bucket < KOBL_MIX_BUCKETS; bucket++) {
        KoblChannelEntry* e = block->left_buckets[bucket];
        while (e) {
            // Taken before unlink_voice, which clears the entry's next pointer.
            KoblChannelEntry* next = e->next;
            KoblVoice* v = e->voice;
            v->flags &= ~KOBL_VOICE_RESTART;
            v->right.position = v->left.position;
            v->right.fraction = v->left.fraction;
            if (v->flags & (KOBL_VOICE_ENDED | KOBL_VOICE_RAN_OUT)) {
                v->flags &= ~(KOBL_VOICE_ENDED | KOBL_VOICE_RAN_OUT | KOBL_VOICE_PLAYING);
                unlink_voice(v);
            }
            e = next;
        }
    }
}

// Clamps only the finished sum, so loud voices can cancel out before any limit applies. A sum of 0
// becomes 128, which is silence; 200 becomes 255.
uint8_t output_byte(int32_t x) {
    if (x < -128) x = -128;
    if (x > 127) x = 127;
    return uint8_t(x + 128);
}

// The record starts with one reference, held by the caller, and its bytes are not initialised.
KoblSampleRecord* new_samples(uint32_t length) {
    KoblSampleRecord* s = new (std::nothrow) KoblSampleRecord{1, length, nullptr};
    if (!s) return nullptr;
    s->bytes = static_cast<uint8_t*>(malloc(length));
    if (!s->bytes) {
        delete s;
        return nullptr;
    }
    return s;
}

// Each voice holds one reference; the bytes go with the last one.
void drop_samples(KoblSampleRecord* s) {
    if (--s->references > 0) return;
    free(s->bytes);
    delete s;
}

}  // namespace

// One zeroed allocation holds the left sums, the right sums and then the output bytes, the 32-bit
// parts first to keep them aligned. Stereo with 512 frames and its own output takes 5120 bytes,
// with right at 2048 and output at 4096. Without own_output the caller must set block->output
// before rendering.
int kobl_mix_block_open(KoblMixBlock* block, int stereo, int rate, int frames, int voice_limit, int own_output) {
    *block = KoblMixBlock{};
    if (rate <= 0 || frames <= 0) return 0;
    const size_t channels = stereo ? 2 : 1;
    const size_t bytes = size_t(frames) * channels * (sizeof(int32_t) + (own_output ? 1 : 0));
    uint8_t* storage = static_cast<uint8_t*>(calloc(1, bytes));
    if (!storage) return 0;
    block->storage = storage;
    block->left = reinterpret_cast<int32_t*>(storage);
    block->right = stereo ? block->left + frames : nullptr;
    if (own_output) block->output = storage + size_t(frames) * channels * sizeof(int32_t);
    block->voice_limit = voice_limit;
    block->stereo = stereo ? 1 : 0;
    block->rate = rate;
    block->frames = frames;
    return 1;
}

// Releases the accumulators and the block's own output together; voices are not freed.
void kobl_mix_block_close(KoblMixBlock* block) {
    free(block->storage);
    *block = KoblMixBlock{};
}

// The index is masked, not clamped, so 33 selects table 1.
const int8_t* kobl_mix_volume_table(int v) { return volume_tables().table[v & (KOBL_MIX_BUCKETS - 1)]; }

// Volume 0..32767 and pan -32768..32767 keep both indexes within 0..31. Full volume gives 31 on
// the left at pan -32768, but 15 on each side at pan 0.
int kobl_mix_left_index(int volume, int pan) { return int((int64_t(32767 - pan) * volume) >> 26); }
int kobl_mix_right_index(int volume, int pan) { return int((int64_t(volume) * (pan + 32768)) >> 26); }

// Converts the samples to the block's rate once, here, so the voice starts with a frequency equal
// to the output rate. A rate of 0 or less takes them unconverted. Returns null if the length is
// not positive, the converted length is 0 or does not fit an int, or memory runs out.
KoblVoice* kobl_mix_sound_create(KoblMixBlock* block, int length, const uint8_t* samples, int rate) {
    if (length <= 0) return nullptr;
    uint64_t n = uint64_t(length);
    if (rate > 0) n = uint64_t(length) * uint32_t(block->rate) / uint32_t(rate);
    if (n == 0 || n > 0x7fffffff) return nullptr;
    // Builds the tables now, so the first rendered block does not have to.
    volume_tables();
    KoblSampleRecord* s = new_samples(uint32_t(n));
    if (!s) return nullptr;
    KoblVoice* v = new (std::nothrow) KoblVoice{};
    if (!v) {
        drop_samples(s);
        return nullptr;
    }
    // Sample k is input sample floor(k x length / n), stepped with an exact remainder.
    uint64_t source = 0, remainder = 0;
    // Three samples converted to six are read as 0, 0, 1, 1, 2, 2. The source index reaches length
    // only after the last read.
    for (uint64_t k = 0; k < n; k++) {
        s->bytes[k] = samples[source];
        remainder += uint64_t(length);
        source += remainder / n;
        remainder %= n;
    }
    v->left.voice = v->right.voice = v;
    v->block = block;
    v->output_rate = block->rate;
    v->frequency = block->rate;
    v->volume = 32767;
    // Mono is panned fully left, which gives its single entry the whole volume range.
    v->pan = block->stereo ? 0 : -32768;
    v->flags = block->stereo ? KOBL_VOICE_STEREO : 0;
    v->samples = s;
    compute_indexes(v);
    return v;
}

// The copy shares the sample record, so bytes written through either voice are heard in both. It
// keeps volume, pan, frequency and looping but starts out stopped.
KoblVoice* kobl_mix_sound_duplicate(KoblVoice* voice) {
    KoblVoice* v = new (std::nothrow) KoblVoice(*voice);
    if (!v) return nullptr;
    v->flags &= ~(KOBL_VOICE_PLAYING | KOBL_VOICE_RESTART | KOBL_VOICE_ENDED | KOBL_VOICE_RAN_OUT);
    // The copied pointers still refer to the original voice and its neighbours in the lists, so
    // they are reset before the copy can be linked.
    for (KoblChannelEntry* e : {&v->left, &v->right}) {
        e->voice = v;
        e->next = e->prev = nullptr;
        e->applied_index = 0;
    }
    v->samples->references++;
    return v;
}

// A playing voice is cut off at once, without the wait for a zero crossing that kobl_mix_stop
// gives; it must leave the lists before its memory goes.
void kobl_mix_sound_free(KoblVoice* voice) {
    if (voice->flags & KOBL_VOICE_PLAYING) unlink_voice(voice);
    drop_samples(voice->samples);
    delete voice;
}

void kobl_mix_play(KoblVoice* voice) {
    // Cancels a stop that no block has acted on yet.
    voice->flags &= ~(KOBL_VOICE_ENDED | KOBL_VOICE_RAN_OUT);
    voice->flags |= KOBL_VOICE_RESTART;
    // An already linked voice must not be linked twice; the restart flag alone sends it back to
    // the start.
    if (voice->flags & KOBL_VOICE_PLAYING) return;
    voice->flags |= KOBL_VOICE_PLAYING;
    link_voice(voice);
}

// The voice stays linked and counts as playing until the next block has rendered its tail and
// finish_voices removes it.
void kobl_mix_stop(KoblVoice* voice) { voice->flags |= KOBL_VOICE_ENDED; }

// render_audible divides by the frequency, so it never goes below 1.
void kobl_mix_set_frequency(KoblVoice* voice, int frequency) { voice->frequency = frequency < 1 ? 1 : frequency; }

void kobl_mix_set_volume(KoblVoice* voice, int volume) {
    if (volume < 0) volume = 0;
    if (volume > 32767) volume = 32767;
    const int playing = voice->flags & KOBL_VOICE_PLAYING;
    // Unlinking comes before the indexes change, or the entry would be taken out of the wrong
    // bucket. applied_index stays as it is, which lets the next block notice the change.
    if (playing) unlink_voice(voice);
    voice->volume = volume;
    compute_indexes(voice);
    if (playing) link_voice(voice);
}

// A voice without the stereo flag stays fully left whatever pan is asked for. Going through
// kobl_mix_set_volume recomputes the indexes and moves the entries.
void kobl_mix_set_pan(KoblVoice* voice, int pan) {
    if (!(voice->flags & KOBL_VOICE_STEREO) || pan < -32768) pan = -32768;
    if (pan > 32767) pan = 32767;
    voice->pan = pan;
    kobl_mix_set_volume(voice, voice->volume);
}

void kobl_mix_set_loop(KoblVoice* voice, int loop) {
    if (loop)
        voice->flags |= KOBL_VOICE_LOOP;
    else
        voice->flags &= ~KOBL_VOICE_LOOP;
}

// Counts samples at the block's rate, not the rate the sound was created with. A restart still
// waiting for its block already reads as 0.
int kobl_mix_position(const KoblVoice* voice) {
    if ((voice->flags & KOBL_VOICE_PLAYING) && !(voice->flags & KOBL_VOICE_RESTART)) return int(voice->left.position);
    return 0;
}

// The bytes are stored unconverted, so length and offset are in samples at the block's rate.
void kobl_mix_write(KoblVoice* voice, int length, const uint8_t* bytes, int offset) {
    kobl_mix_ring_write(voice->samples->bytes, voice->samples->length, length, bytes, offset);
}

void kobl_mix_ring_write(uint8_t* ring, uint32_t c, int length, const uint8_t* bytes, int offset) {
    if (length <= 0 || c == 0) return;
    int64_t o = offset;
    // Only the last c bytes would survive a longer write. With c = 10, length 25 and offset 0, the
    // first 15 bytes are skipped and the rest start at 15 % 10 = 5, where a full write would have
    // put them.
    if (uint32_t(length) > c) {
        bytes += length - int(c);
        o += length - int64_t(c);
        length = int(c);
    }
    // The second modulo brings negative offsets into range: -3 in a ring of 10 becomes 7.
    uint32_t start = uint32_t(((o % c) + c) % c);
    // Splits the copy at the ring's end: 4 bytes at offset 8 of 10 go 2 to the end and 2 to the
    // start.
    uint32_t first = c - start < uint32_t(length) ? c - start : uint32_t(length);
    memcpy(ring + start, bytes, first);
    memcpy(ring, bytes + first, uint32_t(length) - first);
}

void kobl_mix_render_block(KoblMixBlock* block) {
    const size_t frames = size_t(block->frames);
    // Entries add to the accumulators, so the last block's sums must go first.
    memset(block->left, 0, frames * sizeof(int32_t));
    if (block->stereo) memset(block->right, 0, frames * sizeof(int32_t));
    render_buckets(block);
    finish_voices(block);
    // Stereo output is interleaved, left byte first, and needs room for two bytes a frame.
    for (size_t i = 0; i < frames; i++) {
        if (block->stereo) {
            block->output[2 * i] = output_byte(block->left[i]);
            block->output[2 * i + 1] = output_byte(block->right[i]);
        } else {
            block->output[i] = output_byte(block->left[i]);
        }
    }
}
