// Inside the platform layer's audio: the table of sixteen sound operations
// every driver fills whole (do-nothing entries where a driver has nothing to
// do), the three drivers, and the option readings they share. audio.cpp picks
// the current driver and forwards the game's calls to it.
#pragma once
#include <cstdint>

#include "platform/audio.h"

// The sixteen operations, in slot order, then the name logged at open.
struct KoblAudioDriver {
    KoblAudioDevice* (*open)(KoblWindow* window);                                // 0
    KoblAudioDevice* (*open_readback)(KoblWindow* window, int rate, int frames);  // 1
    void (*close)(KoblAudioDevice* device);                                      // 2
    int (*update)(KoblAudioDevice* device);                                      // 3
    const uint8_t* (*readback)(KoblAudioDevice* device);                         // 4
    KoblSound* (*sound_create)(KoblAudioDevice* device, int length, const uint8_t* samples, int rate);  // 5
    KoblSound* (*sound_duplicate)(KoblSound* sound);                             // 6
    void (*sound_free)(KoblSound* sound);                                        // 7
    void (*play)(KoblSound* sound);                                              // 8
    void (*stop)(KoblSound* sound);                                              // 9
    void (*set_frequency)(KoblSound* sound, int frequency);                      // 10
    void (*set_volume)(KoblSound* sound, int volume);                            // 11
    void (*set_pan)(KoblSound* sound, int pan);                                  // 12
    void (*set_loop)(KoblSound* sound, int loop);                                // 13
    int (*position)(KoblSound* sound);                                           // 14
    void (*write)(KoblSound* sound, int length, const uint8_t* samples, int offset);  // 15
    const char* name;
};

extern const KoblAudioDriver kobl_ds_driver;  // "dsnd": OpenAL, one source per voice
extern const KoblAudioDriver kobl_wo_driver;  // "waveout": SDL device, the layer's mixer on its own thread
extern const KoblAudioDriver kobl_rb_driver;  // readback: the layer's mixer, no device

// 1 when every one of the sixteen operations is there.
int kobl_audio_driver_complete(const KoblAudioDriver& driver);

// The "dsnd" volume and pan law in hundredths of a decibel: the level that
// volume and pan give (a centred voice plays at half its volume, a fully panned
// one at its whole volume on one side), its attenuation, and the pan value (a
// positive one attenuates the left side, a negative one the right); and the
// gains of the two sides, 256 for full, that the feeder applies.
struct KoblDsLaw {
    int level;
    int volume_attenuation;
    int pan_value;
    int gain_left, gain_right;
};
KoblDsLaw kobl_ds_law(int volume, int pan);

// Output frames per second from "sound-rate" (22050): values outside
// 8000..192000 are logged as unrecognised and give the default, so the
// fragments are never empty and the arithmetic stays in range.
int kobl_audio_option_rate();
// Fragments queued ahead of the device from "sound-mixahead" in ms (125):
// ms x 64 / 1000, at least 1 and at most 32.
int kobl_audio_option_mixahead_fragments();
