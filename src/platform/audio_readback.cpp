// The readback driver: the layer's mixer with no device at all. The game asks
// for one block of mixed stereo samples at a time (once per tick while it
// records its sound) and everything runs on the main thread, so no lock.
#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"
#include "platform/mixer_driver.h"

namespace {

KoblMixBlock g_block;
bool g_open = false;

KoblAudioDevice* rb_no_open(KoblWindow*) { return nullptr; }

KoblAudioDevice* rb_open(KoblWindow*, int rate, int frames) {
    kobl_log("Opening readback audio...\n");
    if (g_open) {
        kobl_log("Audio already open\n");
        return nullptr;
    }
    if (!kobl_mix_block_open(&g_block, 1, rate, frames, kobl_option_int("sound-channels", 16), 1)) {
        kobl_log("Malloc failed\n");
        return nullptr;
    }
    g_open = true;
    kobl_log("Audio opened!\n");
    return reinterpret_cast<KoblAudioDevice*>(&g_block);
}

void rb_close(KoblAudioDevice*) {
    kobl_mix_block_close(&g_block);
    g_open = false;
}

int rb_update(KoblAudioDevice*) { return 1; }

const uint8_t* rb_mix(KoblAudioDevice*) {
    kobl_mix_render_block(&g_block);
    return g_block.output;
}

struct NoLock {};
using Ops = KoblMixVoiceOps<NoLock>;

KoblSound* rb_create(KoblAudioDevice*, int length, const uint8_t* samples, int rate) {
    return Ops::create(&g_block, length, samples, rate);
}

}  // namespace

const KoblAudioDriver kobl_rb_driver =
    kobl_mix_driver<NoLock>(rb_no_open, rb_open, rb_close, rb_update, rb_mix, rb_create, "readback");
