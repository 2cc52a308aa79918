// The "dsnd" driver on OpenAL: one streaming source per voice, fed by the
// layer's feeder thread from the voice's own sample ring (the shared copy a
// duplicate also plays) in short stereo buffers. The volume and pan law of the
// per-voice sound buffers is applied to each side as the buffers are filled,
// and OpenAL plays them on its direct channels without spatial effects.
// Changes of volume and pan reach the output at the next buffer, about 10 ms.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

enum { QUEUE = 4 };  // buffers queued per source
constexpr int FEED_MS = 5;
constexpr int DEFAULT_RATE = 22050;  // of voices created with rate 0
// What a source is asked to play at most and at least: far below what the
// OpenAL resampler can step through, and as low as the sound buffers went.
constexpr int FREQUENCY_MIN = 100;
constexpr int FREQUENCY_MAX = 200000;

struct SampleCopy {
    int references;
    uint32_t length;
    uint8_t* bytes;
};

struct DsDevice;

struct DsVoice {
    DsDevice* device;
    DsVoice* next;
    ALuint source;
    ALuint buffers[QUEUE];
    uint32_t queue_start[QUEUE];  // ring offset of each queued buffer, oldest first
    int queued;
    ALuint spare[QUEUE];
    int spares;
    SampleCopy* copy;
    int base_rate;
    int frequency;
    int volume, pan, loop;  // loop: for the next play
    bool looping;           // how the current play goes on at the end
    int gain_left, gain_right;  // 0..256
    bool playing;
    uint32_t read;  // ring offset of the next sample to queue
};

struct DsDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::mutex lock;  // the voices and their sources, between the game and the feeder
    std::thread feeder;
    std::atomic<bool> stop{false};
    DsVoice* voices = nullptr;
    std::vector<uint8_t> scratch;
    bool direct_channels = false;
};
DsDevice* g_ds = nullptr;

using Hold = std::lock_guard<std::mutex>;

DsVoice* voice(KoblSound* s) { return reinterpret_cast<DsVoice*>(s); }
KoblSound* sound(DsVoice* v) { return reinterpret_cast<KoblSound*>(v); }

// --- the volume and pan law, in hundredths of a decibel ----------------------

const int16_t* level_table() {
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> t(1025);
        t[0] = -10000;
        for (int i = 1; i < 1024; i++) t[size_t(i)] = int16_t(int(2000.0 * std::log10(i / 1024.0 * 100000.0) - 10000.0));
        t[1024] = 0;
        return t;
    }();
    return table.data();
}

int attenuation(int level) {
    if (level < 0) return -10000;
    if (level > 32767) return 0;
    const int16_t* t = level_table();
    int k = level >> 5;
    return t[k] + (((t[k + 1] - t[k]) * (level & 31)) >> 5);
}

int gain_of(int hundredths_db) { return int(std::lround(256.0 * std::pow(10.0, hundredths_db / 2000.0))); }

}  // namespace

KoblDsLaw kobl_ds_law(int volume, int pan) {
    KoblDsLaw law;
    law.pan_value = pan >= 0 ? -attenuation(32767 - pan) : attenuation(32767 + pan);
    const int magnitude = pan < 0 ? -pan : pan;
    law.level = int((int64_t(magnitude / 2 + 16384) * volume) / 32768);
    law.volume_attenuation = attenuation(law.level);
    law.gain_left = gain_of(law.volume_attenuation - (law.pan_value > 0 ? law.pan_value : 0));
    law.gain_right = gain_of(law.volume_attenuation - (law.pan_value < 0 ? -law.pan_value : 0));
    return law;
}

namespace {

void apply_volume_and_pan(DsVoice* v) {
    KoblDsLaw law = kobl_ds_law(v->volume, v->pan);
    v->gain_left = law.gain_left;
    v->gain_right = law.gain_right;
}

// --- feeding the sources (with the device lock held) -------------------------

uint32_t chunk_samples(const DsVoice* v) {
    uint32_t n = uint32_t(v->frequency / 100);
    if (n < 64) n = 64;
    if (!v->looping && n > v->copy->length - v->read) n = v->copy->length - v->read;
    return n;
}

int8_t scaled(uint8_t s, int gain) { return int8_t(((int(s) - 128) * gain) >> 8); }

void queue_chunk_locked(DsVoice* v) {
    const uint32_t n = chunk_samples(v), length = v->copy->length;
    std::vector<uint8_t>& out = v->device->scratch;
    out.resize(size_t(n) * 2);
    for (uint32_t i = 0; i < n; i++) {
        uint8_t s = v->copy->bytes[(v->read + i) % length];
        out[2 * i] = uint8_t(128 + scaled(s, v->gain_left));
        out[2 * i + 1] = uint8_t(128 + scaled(s, v->gain_right));
    }
    ALuint b = v->spare[--v->spares];
    alBufferData(b, AL_FORMAT_STEREO8, out.data(), ALsizei(out.size()), v->base_rate);
    alSourceQueueBuffers(v->source, 1, &b);
    v->queue_start[v->queued++] = v->read;
    v->read = v->looping ? (v->read + n) % length : v->read + n;
}

void unqueue_played_locked(DsVoice* v) {
    ALint processed = 0;
    alGetSourcei(v->source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && v->queued > 0; processed--) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v->source, 1, &b);
        v->spare[v->spares++] = b;
        memmove(v->queue_start, v->queue_start + 1, sizeof(uint32_t) * size_t(--v->queued));
    }
}

void feed_locked(DsVoice* v) {
    unqueue_played_locked(v);
    while (v->spares > 0 && (v->looping || v->read < v->copy->length)) queue_chunk_locked(v);
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    if (v->queued > 0)
        alSourcePlay(v->source);  // ran dry for a moment: go on
    else
        v->playing = false;  // a voice that does not loop has played out
}

void clear_queue_locked(DsVoice* v) {
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);  // a stopped source lets go of its whole queue
    v->spares = QUEUE;
    for (int i = 0; i < QUEUE; i++) v->spare[i] = v->buffers[i];
    v->queued = 0;
}

void feeder_thread(DsDevice* d) {
    while (!d->stop.load()) {
        {
            Hold hold(d->lock);
            for (DsVoice* v = d->voices; v; v = v->next)
                if (v->playing) feed_locked(v);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FEED_MS));
    }
}

// --- voices ------------------------------------------------------------------

void drop_copy(SampleCopy* c) {
    if (--c->references > 0) return;
    free(c->bytes);
    delete c;
}

void delete_voice_locked(DsVoice* v) {
    DsVoice** link = &v->device->voices;
    while (*link != v) link = &(*link)->next;
    *link = v->next;
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
    alDeleteBuffers(QUEUE, v->buffers);
    drop_copy(v->copy);
    delete v;
}

// A voice with its source and buffers, linked into the device; null when
// OpenAL cannot make them.
DsVoice* new_voice_locked(DsDevice* d, SampleCopy* copy, int base_rate) {
    DsVoice* v = new (std::nothrow) DsVoice{};
    if (!v) return nullptr;
    alGetError();
    alGenSources(1, &v->source);
    if (alGetError() != AL_NO_ERROR) {
        delete v;
        return nullptr;
    }
    alGenBuffers(QUEUE, v->buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &v->source);
        delete v;
        return nullptr;
    }
    if (d->direct_channels) alSourcei(v->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
    v->device = d;
    v->copy = copy;
    copy->references++;
    v->base_rate = base_rate;
    v->frequency = base_rate;
    v->volume = 32767;
    v->spares = QUEUE;
    for (int i = 0; i < QUEUE; i++) v->spare[i] = v->buffers[i];
    apply_volume_and_pan(v);
    v->next = d->voices;
    d->voices = v;
    return v;
}

KoblSound* ds_create(KoblAudioDevice* device, int length, const uint8_t* samples, int rate) {
    DsDevice* d = reinterpret_cast<DsDevice*>(device);
    SampleCopy* copy = new (std::nothrow) SampleCopy{0, uint32_t(length), static_cast<uint8_t*>(malloc(size_t(length)))};
    if (!copy || !copy->bytes) {
        if (copy) free(copy->bytes);
        delete copy;
        return nullptr;
    }
    memcpy(copy->bytes, samples, size_t(length));
    Hold hold(d->lock);
    DsVoice* v = new_voice_locked(d, copy, rate > 0 ? rate : DEFAULT_RATE);
    if (!v) {
        free(copy->bytes);
        delete copy;
    }
    return sound(v);
}

KoblSound* ds_duplicate(KoblSound* s) {
    DsVoice* original = voice(s);
    Hold hold(original->device->lock);
    DsVoice* v = new_voice_locked(original->device, original->copy, original->base_rate);
    if (!v) return nullptr;
    v->loop = original->loop;
    return sound(v);
}

void ds_free(KoblSound* s) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    delete_voice_locked(v);
}

void ds_play(KoblSound* s) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    clear_queue_locked(v);
    v->read = 0;
    v->looping = v->loop;
    v->playing = true;
    feed_locked(v);
}

void ds_stop(KoblSound* s) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    clear_queue_locked(v);
    v->playing = false;
}

// The frequency is kept to what a source is asked to play (see FREQUENCY_MAX).
void ds_set_frequency(KoblSound* s, int frequency) {
    DsVoice* v = voice(s);
    if (frequency < FREQUENCY_MIN) frequency = FREQUENCY_MIN;
    if (frequency > FREQUENCY_MAX) frequency = FREQUENCY_MAX;
    Hold hold(v->device->lock);
    v->frequency = frequency;
    alSourcef(v->source, AL_PITCH, float(frequency) / float(v->base_rate));
}

void ds_set_volume(KoblSound* s, int volume) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    v->volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    apply_volume_and_pan(v);
}

void ds_set_pan(KoblSound* s, int pan) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    v->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
    apply_volume_and_pan(v);
}

void ds_set_loop(KoblSound* s, int loop) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    v->loop = loop ? 1 : 0;
}

// The ring offset of the sample being heard: where the oldest queued buffer
// began plus how far the source is into the queue.
int ds_position(KoblSound* s) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    if (!v->playing || v->queued == 0) return 0;
    ALint offset = 0;
    alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
    return int((uint64_t(v->queue_start[0]) + uint32_t(offset)) % v->copy->length);
}

void ds_write(KoblSound* s, int length, const uint8_t* bytes, int offset) {
    DsVoice* v = voice(s);
    Hold hold(v->device->lock);
    kobl_mix_ring_write(v->copy->bytes, v->copy->length, length, bytes, offset);
}

// --- the device --------------------------------------------------------------

void release_device(DsDevice* d) {
    if (d->context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(d->context);
    }
    if (d->device) alcCloseDevice(d->device);
    delete d;
}

KoblAudioDevice* ds_open(KoblWindow*) {
    if (g_ds) return nullptr;
    DsDevice* d = new (std::nothrow) DsDevice;
    if (!d) return nullptr;
    d->device = alcOpenDevice(nullptr);
    if (d->device) d->context = alcCreateContext(d->device, nullptr);
    if (!d->context || !alcMakeContextCurrent(d->context)) {
        release_device(d);
        return nullptr;
    }
    d->direct_channels = alIsExtensionPresent("AL_SOFT_direct_channels");
    try {
        d->feeder = std::thread(feeder_thread, d);
    } catch (const std::system_error&) {
        release_device(d);
        return nullptr;
    }
    kobl_log("Found OpenAL device \"%s\"\n", alcGetString(d->device, ALC_DEVICE_SPECIFIER));
    g_ds = d;
    return reinterpret_cast<KoblAudioDevice*>(d);
}

void ds_close(KoblAudioDevice* device) {
    DsDevice* d = reinterpret_cast<DsDevice*>(device);
    if (!d) return;
    d->stop.store(true);
    d->feeder.join();
    {
        Hold hold(d->lock);
        while (d->voices) delete_voice_locked(d->voices);
    }
    release_device(d);
    g_ds = nullptr;
}

KoblAudioDevice* ds_no_readback_open(KoblWindow*, int, int) { return nullptr; }
int ds_update(KoblAudioDevice*) { return 1; }
const uint8_t* ds_no_readback(KoblAudioDevice*) { return nullptr; }

}  // namespace

const KoblAudioDriver kobl_ds_driver = {
    ds_open,      ds_no_readback_open, ds_close, ds_update,        ds_no_readback, ds_create,
    ds_duplicate, ds_free,             ds_play,  ds_stop,          ds_set_frequency, ds_set_volume,
    ds_set_pan,   ds_set_loop,         ds_position, ds_write,      "dsnd",
};
