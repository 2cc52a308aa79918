// The readback driver: the layer's mixer with no device at all. The game asks
// for one block of mixed stereo samples at a time (once per tick while it
// records its sound) and everything runs on the main thread, so no lock.
#include "platform/audio_driver.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

KoblMixBlock g_block;
bool g_open = false;

KoblVoice* voice(KoblSound* s) { return reinterpret_cast<KoblVoice*>(s); }
KoblSound* sound(KoblVoice* v) { return reinterpret_cast<KoblSound*>(v); }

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

KoblSound* rb_create(KoblAudioDevice*, int length, const uint8_t* samples, int rate) {
    return sound(kobl_mix_sound_create(&g_block, length, samples, rate));
}
KoblSound* rb_duplicate(KoblSound* s) { return sound(kobl_mix_sound_duplicate(voice(s))); }
void rb_free(KoblSound* s) { kobl_mix_sound_free(voice(s)); }
void rb_play(KoblSound* s) { kobl_mix_play(voice(s)); }
void rb_stop(KoblSound* s) { kobl_mix_stop(voice(s)); }
void rb_set_frequency(KoblSound* s, int f) { kobl_mix_set_frequency(voice(s), f); }
void rb_set_volume(KoblSound* s, int v) { kobl_mix_set_volume(voice(s), v); }
void rb_set_pan(KoblSound* s, int p) { kobl_mix_set_pan(voice(s), p); }
void rb_set_loop(KoblSound* s, int l) { kobl_mix_set_loop(voice(s), l); }
int rb_position(KoblSound* s) { return kobl_mix_position(voice(s)); }
void rb_write(KoblSound* s, int length, const uint8_t* bytes, int offset) {
    kobl_mix_write(voice(s), length, bytes, offset);
}

}  // namespace

const KoblAudioDriver kobl_rb_driver = {
    rb_no_open, rb_open,      rb_close,         rb_update,     rb_mix,      rb_create,
    rb_duplicate, rb_free,    rb_play,          rb_stop,       rb_set_frequency, rb_set_volume,
    rb_set_pan, rb_set_loop,  rb_position,      rb_write,      "readback",
};
