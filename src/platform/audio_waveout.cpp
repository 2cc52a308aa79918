// The "waveout" driver: an SDL audio device fed from a queue of fragments
// (1/64 s each) that the layer's own audio thread mixes with the software
// mixer and queues ahead of playback ("sound-mixahead"). The thread renders
// under the mixer lock, and every sound operation here takes the same lock.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"
#include "platform/mixer_driver.h"

namespace {

enum { FRAGMENTS = 64 };
enum { STATUS_ERROR = 1, STATUS_STOP = 2 };
constexpr int POLL_MS = 15;
constexpr int FIRST_BUDGET_MS = 985;
constexpr int BUDGET_MS = 1000;

struct WaveOut {
    SDL_AudioDeviceID device = 0;
    int written = 0;  // fragments written, a running count (audio thread only)
    int queued = 0;   // fragments kept at the device
    int fragment_bytes = 0;
    uint8_t* fragments = nullptr;  // FRAGMENTS of fragment_bytes
    KoblMixBlock block = {};
    std::mutex lock;  // the mixer lock
    std::thread thread;
    std::atomic<int> status{0};
};
WaveOut g_wo;

using Hold = std::lock_guard<std::mutex>;

uint8_t* fragment(int f) { return g_wo.fragments + size_t(f) * size_t(g_wo.fragment_bytes); }
bool stop_requested() { return g_wo.status.load() & STATUS_STOP; }

// Waits until the fragment written `queued` fragments ago has been played,
// that is until at most queued - 1 fragments wait at the device. A device
// that stops taking them is reset about once a second.
void wait_for_room() {
    const Uint32 room = Uint32(g_wo.queued - 1) * Uint32(g_wo.fragment_bytes);
    int budget = FIRST_BUDGET_MS;
    while (SDL_GetQueuedAudioSize(g_wo.device) > room) {
        if (stop_requested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        budget -= POLL_MS;
        if (budget >= 0) continue;
        SDL_ClearQueuedAudio(g_wo.device);
        kobl_log("Audio thread: Timeout on fragment %d\n", g_wo.written);
        budget = BUDGET_MS;
    }
}

void mix_and_queue(int f) {
    g_wo.written++;
    {
        Hold hold(g_wo.lock);
        g_wo.block.output = fragment(f);
        kobl_mix_render_block(&g_wo.block);
    }
    if (SDL_QueueAudio(g_wo.device, fragment(f), Uint32(g_wo.fragment_bytes)) < 0) {
        kobl_log("Audio thread: Write error\n");
        g_wo.status.fetch_or(STATUS_ERROR);
    }
}

void audio_thread() {
    kobl_log("Audio thread begin\n");
    int f = 0;
    while (!stop_requested()) {
        mix_and_queue(f);
        f = (f + 1) % FRAGMENTS;
        if (g_wo.written >= g_wo.queued) wait_for_room();
    }
    kobl_log("Audio thread end\n");
    g_wo.status.fetch_and(~STATUS_STOP);
}

// The device's own name when SDL lists one, else the name of SDL's driver.
const char* device_name() {
    const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    if (name) return name;
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "sound device";
}

// Stereo unless the device says it has one channel.
int device_is_stereo() {
    SDL_AudioSpec spec;
    if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceSpec(0, 0, &spec) == 0) return spec.channels != 1;
    return 1;
}

Uint16 buffer_frames(int frames) {
    Uint16 n = 64;
    while (n < frames && n < 32768) n = Uint16(n * 2);
    return n;
}

int open_device(int stereo, int rate, int frames) {
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = Uint8(stereo ? 2 : 1);
    want.samples = buffer_frames(frames);
    want.callback = nullptr;  // fed with SDL_QueueAudio
    g_wo.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_wo.device) return 1;
    kobl_log("Can't open waveOut\n");
    return 0;
}

void wo_close(KoblAudioDevice*);

// The fragments, the accumulators and the thread; 0 after logging why.
int start_thread(int stereo, int rate, int frames) {
    g_wo.fragment_bytes = frames * (stereo ? 2 : 1);
    g_wo.fragments = static_cast<uint8_t*>(calloc(FRAGMENTS, size_t(g_wo.fragment_bytes)));
    if (!g_wo.fragments) {
        kobl_log("GlobalAlloc() failed\n");
        return 0;
    }
    if (!kobl_mix_block_open(&g_wo.block, stereo, rate, frames, kobl_option_int("sound-channels", 16), 0)) {
        kobl_log("malloc() failed\n");
        return 0;
    }
    g_wo.block.output = fragment(0);
    try {
        g_wo.thread = std::thread(audio_thread);
    } catch (const std::system_error&) {
        kobl_log("Can't create thread\n");
        return 0;
    }
    SDL_PauseAudioDevice(g_wo.device, 0);
    return 1;
}

KoblAudioDevice* wo_open(KoblWindow*) {
    kobl_log("Opening waveOut audio...\n");
    if (g_wo.device) {
        kobl_log("Audio already open\n");
        return nullptr;
    }
    g_wo.written = g_wo.queued = g_wo.fragment_bytes = 0;
    g_wo.status.store(0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        kobl_log("No audio device\n");
        return nullptr;
    }
    kobl_log("Found a %s\n", device_name());
    const int rate = kobl_audio_option_rate(), frames = rate / 64;
    const int stereo = device_is_stereo();
    g_wo.queued = kobl_audio_option_mixahead_fragments();
    kobl_log("Waveout rate: %d\n", rate);
    kobl_log("Waveout channels: %d\n", kobl_option_int("sound-channels", 16));
    kobl_log("Waveout mixahead: %d\n", g_wo.queued * 1000 / 64);
    if (!open_device(stereo, rate, frames)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    if (!start_thread(stereo, rate, frames)) {
        wo_close(nullptr);
        return nullptr;
    }
    kobl_log("Audio opened!\n");
    return reinterpret_cast<KoblAudioDevice*>(&g_wo);
}

// The thread is joined, not waited for by spinning on a shared bit.
void wo_close(KoblAudioDevice*) {
    if (!g_wo.device) {
        kobl_log("Can't close audio, not open\n");
        return;
    }
    kobl_log("Closing audio\n");
    if (g_wo.thread.joinable()) {
        g_wo.status.fetch_or(STATUS_STOP);
        g_wo.thread.join();
    }
    SDL_ClearQueuedAudio(g_wo.device);
    SDL_CloseAudioDevice(g_wo.device);
    g_wo.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    free(g_wo.fragments);
    g_wo.fragments = nullptr;
    kobl_mix_block_close(&g_wo.block);
}

KoblAudioDevice* wo_no_readback_open(KoblWindow*, int, int) { return nullptr; }
int wo_update(KoblAudioDevice*) { return 1; }
const uint8_t* wo_no_readback(KoblAudioDevice*) { return nullptr; }

// Every sound operation takes the mixer lock, as the audio thread does per fragment.
struct MixerLock {
    Hold hold{g_wo.lock};
};
using Ops = KoblMixVoiceOps<MixerLock>;

KoblSound* wo_create(KoblAudioDevice*, int length, const uint8_t* samples, int rate) {
    return Ops::create(&g_wo.block, length, samples, rate);
}

}  // namespace

const KoblAudioDriver kobl_wo_driver =
    kobl_mix_driver<MixerLock>(wo_open, wo_no_readback_open, wo_close, wo_update, wo_no_readback, wo_create, "waveout");
