// Each rider slot's synthesised engine sound: firing pulses shaped by a
// wavetable of the bike's preset (four-stroke or two-stroke), misfires when the
// engine pulls little torque, a short multi-tap exhaust echo, written as 8-bit
// samples into a looping 32768-sample voice 0.1 s ahead of its play position
// (the voice's nominal rate is 44100 per second). Once a frame the voice's
// pitch follows the Doppler shift between bike and listener, its volume the
// distance and its pan the bike's side of the view. Main thread only.
#pragma once
#include <cstdint>

struct Bike;
struct CameraState;
struct KoblAudioDevice;
struct KoblSound;

enum {
    ENGINE_RING = 32768,  // samples of the ring, and of the voice
    ENGINE_WAVETABLE = 1024,
    ENGINE_TAPS = 8,
    ENGINE_SAMPLE_RATE = 44100,
    ENGINE_LEAD = 4410,        // samples kept written ahead of playback (0.1 s)
    ENGINE_MAX_WRITE = 8820,   // most samples written per update (0.2 s)
    ENGINE_VOICE_SLOTS = 40,
};

struct EnginePreset {
    float wavetable[ENGINE_WAVETABLE];  // one pulse
    float echo_gain;
    float firings_per_revolution;  // 0.5 four-stroke, 1 two-stroke
    float misfire_torque_low, misfire_torque_high;  // ft lbf over which misfires fade out
    float amplitude_closed, amplitude_open;
    int echo_taps[ENGINE_TAPS];  // 32768 - delay in samples
};

struct EngineVoice {
    KoblSound* voice;  // null without an audio device
    const EnginePreset* preset;
    float ring[ENGINE_RING];
    float pulse_amplitude;
    float firing_frequency;  // Hz
    float volume_scale;      // 1; race control sets 0 to silence a slot
    uint32_t write_position;
    uint32_t phase;  // 24-bit fraction of the current pulse
    uint32_t misfire;
};

// One per rider slot.
extern EngineVoice engine_voices[ENGINE_VOICE_SLOTS];

const EnginePreset* engine_preset_four_stroke();
const EnginePreset* engine_preset_two_stroke();

// Sets the voice up for a slot's bike (or none: four-stroke). With a device a
// looping voice of silence is made and started at volume 0.
void engine_sound_init_voice(EngineVoice* ev, const Bike* bike, KoblAudioDevice* device);
// Once a frame per occupied slot: new samples, then pitch, volume and pan
// from the bike's place against the camera. The gain is the frame's volume.
void engine_sound_update(const Bike* bike, EngineVoice* ev, float gain, const CameraState& camera);

// --- the steps of an update, on plain values ----------------------------------

struct EngineInputs {
    float rpm;
    float torque;    // ft lbf
    float throttle;  // 0..1
};

struct EnginePlacement {
    int frequency;  // 100..1000000
    int volume;     // 0..32767
    int pan;        // -32767..32767
};

// Samples due so that the ring stays ENGINE_LEAD ahead of the play position;
// at most ENGINE_MAX_WRITE.
int engine_sound_samples_due(uint32_t play_position, uint32_t write_position);
// A ring value as an unsigned sample: 127 s + 127 rounded, within 0..255.
uint8_t engine_sound_byte(float s);
// Synthesises n samples at the write position and turns them into bytes.
void engine_sound_synthesize(EngineVoice* ev, const EngineInputs& in, int n, uint8_t* out);
// The firing rate of the next pulse: the engine's, jittered up by u/32 (u in
// 0..1), at least 20 Hz and at most a quarter of the sample rate; NaN gives 20.
float engine_sound_firing_frequency(const EnginePreset& preset, float rpm, float jitter);
// Pitch ratio of the Doppler shift for a bike at p with velocity vs heard at
// the eye moving with vl: 1 at the bike, at most 8, NaN taken as 1.
double engine_sound_doppler_ratio(const double p[3], const double vs[3], const double eye[3], const double vl[3]);
// Pitch, volume (gain x 32767 within 1 ft, half at 49 ft) and pan (the bike's
// side along the camera's right axis) of a bike at p moving with vs.
EnginePlacement engine_sound_placement(const double p[3], const double vs[3], const CameraState& camera, float gain);

// What an update reads of a bike.
struct EngineBikeState {
    EngineInputs inputs;
    double position[3];  // of the frame body, feet
    double velocity[3];  // ft/s
};
// engine_sound_update on values read from the bike already.
void engine_sound_update_from(EngineVoice* ev, const EngineBikeState& bike, float gain, const CameraState& camera);
