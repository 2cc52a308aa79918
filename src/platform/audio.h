// Audio output: one current driver at a time ("dsnd" on OpenAL, "waveout" on
// an SDL audio device fed by the layer's own mixer, or the offline readback
// driver that mixes one block whenever the game asks), and the sound voices the
// game plays through it. All sound data is 8-bit unsigned PCM, 128 silence.
//
// Every function past the openers forwards to the current driver. With no
// driver current, or with a null sound, each does nothing and answers null or
// 0, so a game that runs without sound needs no checks of its own.
#pragma once
#include <cstdint>

struct KoblWindow;
struct KoblAudioDevice;  // opaque: the current driver's own record
struct KoblSound;        // opaque: a voice of the current driver

// The default output: "dsnd" first (option "dsnd", on by default), else
// "waveout" (option "waveout", on by default). Null when a driver is already
// current or none opens; the game then runs silently.
KoblAudioDevice* kobl_audio_open(KoblWindow* window);
// The readback driver mixing stereo blocks of `frames` frames at `rate` frames
// per second (capture: 88320 and 690). Null when a driver is already current
// or the block cannot be made.
KoblAudioDevice* kobl_audio_open_readback(KoblWindow* window, int rate, int frames);
// Closes the current driver; afterwards none is current.
void kobl_audio_close(KoblAudioDevice* device);
// Once per frame after the engine sounds; does nothing the game relies on. 1.
int kobl_audio_update(KoblAudioDevice* device);
// Readback only: mixes the next block and returns its frames x 2 bytes (left,
// then right for each frame), owned by the driver until the next call; null
// from the other drivers.
const uint8_t* kobl_audio_readback(KoblAudioDevice* device);

// A voice of `length` samples; a rate of 0 means the samples are taken as they
// are (their frequency is set later), any other rate is the samples' own.
// Null when it cannot be made (out of memory, length 0).
KoblSound* kobl_sound_create(KoblAudioDevice* device, int length, const uint8_t* samples, int rate);
// A second voice sharing the first one's samples; not playing.
KoblSound* kobl_sound_duplicate(KoblSound* sound);
void kobl_sound_free(KoblSound* sound);
// Plays from the first sample.
void kobl_sound_play(KoblSound* sound);
void kobl_sound_stop(KoblSound* sound);
// Samples played per second; the drivers keep it within what they can play.
void kobl_sound_set_frequency(KoblSound* sound, int frequency);
// 0..32767, clamped.
void kobl_sound_set_volume(KoblSound* sound, int volume);
// -32768 (left) .. 32767 (right), clamped.
void kobl_sound_set_pan(KoblSound* sound, int pan);
// Looping takes effect for the mixer at once, for "dsnd" at the next play.
void kobl_sound_set_loop(KoblSound* sound, int loop);
// The sample offset being played; 0 when not playing.
int kobl_sound_position(KoblSound* sound);
// Writes `length` bytes into the voice's sample ring starting at `offset`
// (modulo the ring's length), wrapping past its end; of more bytes than the
// ring holds only the last ring-length bytes are written.
void kobl_sound_write(KoblSound* sound, int length, const uint8_t* samples, int offset);
