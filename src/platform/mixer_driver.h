// The mixer's voice operations as entries of a driver table, for the two
// drivers that mix with it. Each entry holds the driver's Guard while it runs:
// the "waveout" mixer lock, or nothing for the readback driver.
#pragma once
#include "platform/audio_driver.h"
#include "platform/mixer.h"

template <typename Guard>
struct KoblMixVoiceOps {
    static KoblVoice* voice(KoblSound* s) { return reinterpret_cast<KoblVoice*>(s); }
    static KoblSound* sound(KoblVoice* v) { return reinterpret_cast<KoblSound*>(v); }

    static KoblSound* create(KoblMixBlock* block, int length, const uint8_t* samples, int rate) {
        [[maybe_unused]] Guard hold;
        return sound(kobl_mix_sound_create(block, length, samples, rate));
    }
    static KoblSound* duplicate(KoblSound* s) {
        [[maybe_unused]] Guard hold;
        return sound(kobl_mix_sound_duplicate(voice(s)));
    }
    template <void (*Op)(KoblVoice*)>
    static void act(KoblSound* s) {
        [[maybe_unused]] Guard hold;
        Op(voice(s));
    }
    template <void (*Op)(KoblVoice*, int)>
    static void set(KoblSound* s, int value) {
        [[maybe_unused]] Guard hold;
        Op(voice(s), value);
    }
    static int position(KoblSound* s) {
        [[maybe_unused]] Guard hold;
        return kobl_mix_position(voice(s));
    }
    static void write(KoblSound* s, int length, const uint8_t* bytes, int offset) {
        [[maybe_unused]] Guard hold;
        kobl_mix_write(voice(s), length, bytes, offset);
    }
};

// A whole driver table: the driver's own first six entries and name, the
// mixer's voice operations (slots 6 to 15) under its Guard.
template <typename Guard>
constexpr KoblAudioDriver kobl_mix_driver(KoblAudioDevice* (*open)(KoblWindow*),
                                          KoblAudioDevice* (*open_readback)(KoblWindow*, int, int),
                                          void (*close)(KoblAudioDevice*), int (*update)(KoblAudioDevice*),
                                          const uint8_t* (*readback)(KoblAudioDevice*),
                                          KoblSound* (*create)(KoblAudioDevice*, int, const uint8_t*, int),
                                          const char* name) {
    using Ops = KoblMixVoiceOps<Guard>;
    return KoblAudioDriver{open,
                           open_readback,
                           close,
                           update,
                           readback,
                           create,
                           Ops::duplicate,
                           Ops::template act<kobl_mix_sound_free>,
                           Ops::template act<kobl_mix_play>,
                           Ops::template act<kobl_mix_stop>,
                           Ops::template set<kobl_mix_set_frequency>,
                           Ops::template set<kobl_mix_set_volume>,
                           Ops::template set<kobl_mix_set_pan>,
                           Ops::template set<kobl_mix_set_loop>,
                           Ops::position,
                           Ops::write,
                           name};
}
