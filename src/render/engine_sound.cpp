/*
 * Synthesises engine sounds and places them around the listener. engine_sound_init_voice must come
 * first, as it sets the preset, the write position and the looping sound. Each engine_sound_update
 * then reads the bike and passes plain values to engine_sound_update_from, which finds how many
 * samples are due, synthesises and writes them, and sets pitch, volume and pan. The EngineVoice
 * carries the phase, the current firing and the ring from one update to the next. The ring is also
 * the echo's memory: samples written now feed those a few hundred places later.
 */
#include "render/engine_sound.h"

#include <cmath>
#include <cstdlib>

#include "platform/audio.h"
#include "render/camera_state.h"
#include "sim/bike_settings.h"
#include "sim/drivetrain.h"
#include "sim/physics.h"

EngineVoice engine_voices[ENGINE_VOICE_SLOTS];

namespace {

constexpr double SPEED_OF_SOUND = 1140.63;  // ft/s
constexpr double PI = 3.14159265358979323846;
constexpr uint32_t PHASE_ONE = 1u << 24;
constexpr float MISFIRE_LIMIT = 0.25f;     // pulse amplitude of a misfire
constexpr float FIRING_FLOOR = 20.0f;      // Hz: a stalled engine still ticks over
constexpr float FIRING_CEILING = ENGINE_SAMPLE_RATE / 4.0f;  // keeps the phase step below one pulse
constexpr double DOPPLER_MAX = 8.0;
constexpr double NEAR_SQUARED = 1.0 / 1024.0;  // closer than 1/32 ft: at the camera
constexpr double DISTANCE_HALVING = 48.0;      // feet beyond the first over which the volume halves

// What tells the two presets apart: the pulse, the echo and the misfire and
// amplitude ranges; the echo's taps come from the pipe's length, tap 0 after
// the round trip and the others `early` seconds sooner.
struct PresetSpec {
    double (*pulse)(double t);  // t in 0..1
    float echo_gain, firings_per_revolution, misfire_low, misfire_high, amplitude_closed, amplitude_open;
    double pipe_feet;
    double early[ENGINE_TAPS - 1];
};

double four_stroke_pulse(double t) {
    // The offset 0.5246 makes the sine about 0.5 in size at both t = 0 and t = 1, so w is close to
    // 0 at either end and successive pulses join without a click. The first quarter adds two
    // cycles that fade to nothing at t = 0.25.
    double w = (std::fabs(std::sin(3.0 * PI * t + 0.5246)) - 0.5) * 0.5;
    return t < 0.25 ? w + std::sin(16.0 * PI * t) * (1.0 - 4.0 * t) : w;
}

// One fading cycle in the first quarter, then silence until the next firing.
double two_stroke_pulse(double t) { return t < 0.25 ? (1.0 - 4.0 * t) * std::sin(8.0 * PI * t) : 0.0; }

const PresetSpec FOUR_STROKE = {four_stroke_pulse, -0.85f, 0.5f, -2.5f, 2.5f, 0.5f, 1.0f, 5.0,
                                {0.0002, 0.00041, 0.00063, 0.00086, 0.0011, 0.00135, 0.00161}};
const PresetSpec TWO_STROKE = {two_stroke_pulse, 0.75f, 1.0f, -3.5f, 3.5f, 0.75f, 1.0f, 3.2,
                               {0.0001, 0.00021, 0.00033, 0.00046, 0.0006, 0.00075, 0.00091}};

EnginePreset build_preset(const PresetSpec& spec) {
    EnginePreset p = {};
    for (int i = 0; i < ENGINE_WAVETABLE; i++) p.wavetable[i] = float(spec.pulse(i / 1023.0));
    p.echo_gain = spec.echo_gain;
    p.firings_per_revolution = spec.firings_per_revolution;
    p.misfire_torque_low = spec.misfire_low;
    p.misfire_torque_high = spec.misfire_high;
    p.amplitude_closed = spec.amplitude_closed;
    p.amplitude_open = spec.amplitude_open;
    // Sound runs down the pipe and back: for 5 feet, 10 / 1140.63 s is 387 samples, so tap 0 is
    // 32768 - 387 = 32381. Adding that modulo the ring steps 387 samples back without a negative
    // index.
    const double d = 2.0 * spec.pipe_feet / SPEED_OF_SOUND;
    p.echo_taps[0] = ENGINE_RING - int(std::lround(d * ENGINE_SAMPLE_RATE));
    for (int k = 1; k < ENGINE_TAPS; k++)
        p.echo_taps[k] = ENGINE_RING - int(std::lround((d - spec.early[k - 1]) * ENGINE_SAMPLE_RATE));
    return p;
}

// The runtime's own generator: nothing depends on the sequence, and the
// game's MT19937 stream stays untouched.
float uniform_random() { return float(rand()) / float(RAND_MAX); }

uint32_t phase_step(float firing_frequency) {
    // At 20 Hz the step is 7609, and at the ceiling of 11025 Hz it is 2^22, four samples per
    // pulse.
    return uint32_t(std::lround(double(firing_frequency) / ENGINE_SAMPLE_RATE * PHASE_ONE));
}

float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// A new firing: its amplitude from the throttle, whether it misfires from the
// torque, and the rate of the pulse after it.
void begin_firing(EngineVoice* ev, const EngineInputs& in) {
    const EnginePreset& p = *ev->preset;
    ev->pulse_amplitude = p.amplitude_closed + (p.amplitude_open - p.amplitude_closed) * in.throttle;
    // f is the chance of a clean firing. A four-stroke at zero torque gets (0 + 2.5) / 5 = 0.5, so
    // about half its firings misfire; from 2.5 upward f is 1, which the random number cannot
    // exceed.
    float f = clamp01((in.torque - p.misfire_torque_low) / (p.misfire_torque_high - p.misfire_torque_low));
    ev->misfire = uniform_random() > f;
    ev->firing_frequency = engine_sound_firing_frequency(p, in.rpm, uniform_random());
}

float echo_at(const EngineVoice* ev, uint32_t w) {
    float sum = 0.0f;
    for (int k = 0; k < ENGINE_TAPS; k++) sum += ev->ring[(w + uint32_t(ev->preset->echo_taps[k])) % ENGINE_RING];
    // The taps are averaged, then scaled by a gain below 1 in size. Since the ring holds the echo
    // too, reflections repeat but die away.
    return sum * ev->preset->echo_gain / ENGINE_TAPS;
}

void vector_of(const float in[3], double out[3]) {
    for (int i = 0; i < 3; i++) out[i] = in[i];
}

}  // namespace

const EnginePreset* engine_preset_four_stroke() {
    // Built on the first call and kept for the whole run, because voices hold a pointer to it.
    static const EnginePreset preset = build_preset(FOUR_STROKE);
    return &preset;
}

const EnginePreset* engine_preset_two_stroke() {
    static const EnginePreset preset = build_preset(TWO_STROKE);
    return &preset;
}

// The write position starts ENGINE_LEAD ahead of a fresh voice's play
// position, so the first update already writes just what fell due.
void engine_sound_init_voice(EngineVoice* ev, const Bike* bike, KoblAudioDevice* device) {
    ev->voice = nullptr;
    if (device) {
        static uint8_t silence[ENGINE_RING];
        // 128 is the midpoint of unsigned 8-bit sound, hence silence.
        for (uint8_t& s : silence) s = 128;
        ev->voice = kobl_sound_create(device, ENGINE_RING, silence, 0);
        kobl_sound_set_loop(ev->voice, 1);
        kobl_sound_set_volume(ev->voice, 0);
        kobl_sound_play(ev->voice);
    }
    for (float& s : ev->ring) s = 0.0f;
    ev->pulse_amplitude = 0.0f;
    // At 10 Hz the first pulse lasts about 4410 samples. With an amplitude of 0 it is silent, and
    // the bike's inputs take over when it ends.
    ev->firing_frequency = 10.0f;
    ev->volume_scale = 1.0f;
    ev->write_position = ENGINE_LEAD;
    ev->phase = 0;
    ev->misfire = 0;
    ev->preset = bike && bike_is_two_stroke(bike) ? engine_preset_two_stroke() : engine_preset_four_stroke();
}

int engine_sound_samples_due(uint32_t play_position, uint32_t write_position) {
    // Unsigned wrap-around does no harm, as the ring size divides 2^32. With play at 32000 and
    // write at 2000, 34410 modulo 32768 gives 1642 samples due.
    uint32_t n = (play_position + ENGINE_LEAD - write_position) % ENGINE_RING;
    return n < uint32_t(ENGINE_MAX_WRITE) ? int(n) : int(ENGINE_MAX_WRITE);
}

uint8_t engine_sound_byte(float s) {
    // 0 gives 127, 1 gives 254 and -1 gives 0. The limits are applied before the conversion, since
    // converting a value out of range is undefined.
    double b = std::round(127.0 * s + 127.0);
    if (!(b > 0.0)) return 0;  // NaN too
    return b < 255.0 ? uint8_t(b) : 255;
}

float engine_sound_firing_frequency(const EnginePreset& preset, float rpm, float jitter) {
    // At 6000 rpm a four-stroke fires 100 x 0.5 = 50 times a second, or 51.5625 with full jitter.
    float f = (1.0f + jitter / 32.0f) * rpm / 60.0f * preset.firings_per_revolution;
    if (!(f >= FIRING_FLOOR)) return FIRING_FLOOR;
    return f < FIRING_CEILING ? f : FIRING_CEILING;
}

void engine_sound_synthesize(EngineVoice* ev, const EngineInputs& in, int n, uint8_t* out) {
    const float* table = ev->preset->wavetable;
    uint32_t step = phase_step(ev->firing_frequency);
    uint32_t w = ev->write_position;
    for (int i = 0; i < n; i++) {
        float limit = ev->misfire ? MISFIRE_LIMIT : 1.0f;
        float amplitude = ev->pulse_amplitude < limit ? ev->pulse_amplitude : limit;
        // The phase stays below 2^24, so dropping 14 bits leaves a table index of 0 to 1023.
        float s = table[(ev->phase >> 14) & (ENGINE_WAVETABLE - 1)] * amplitude + echo_at(ev, w);
        // The ring keeps the unclipped value, so the echo is not built from samples already
        // rounded to bytes.
        ev->ring[w] = s;
        out[i] = engine_sound_byte(s);
        ev->phase += step;
        if (ev->phase >= PHASE_ONE) {
            // One subtraction is enough because the step is always below one pulse. Keeping the
            // remainder holds the average rate true, and new throttle, torque and rpm are only
            // taken up here, between pulses.
            ev->phase -= PHASE_ONE;
            begin_firing(ev, in);
            step = phase_step(ev->firing_frequency);
        }
        w = (w + 1) % ENGINE_RING;
    }
    ev->write_position = w;
}

// The guard against a source at or beyond the speed of sound caps the pitch
// rather than dropping it.
double engine_sound_doppler_ratio(const double p[3], const double vs[3], const double eye[3], const double vl[3]) {
    // d points from the bike to the listener. A bike closing at 114.063 ft/s on a still listener
    // has fs = 0.9, so 44100 plays at 49000.
    double d[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(dd >= NEAR_SQUARED)) return 1.0;
    double len = std::sqrt(dd);
    double fl = 1.0 - (vl[0] * d[0] + vl[1] * d[1] + vl[2] * d[2]) / len / SPEED_OF_SOUND;
    double fs = 1.0 - (vs[0] * d[0] + vs[1] * d[1] + vs[2] * d[2]) / len / SPEED_OF_SOUND;
    if (std::isnan(fl) || std::isnan(fs)) return 1.0;
    // Comparing before dividing covers a zero or negative fs, where the quotient would be infinite
    // or have the wrong sign.
    double ratio = fl <= DOPPLER_MAX * fs ? fl / fs : DOPPLER_MAX;
    if (std::isnan(ratio)) return 1.0;  // both factors 0
    return ratio < DOPPLER_MAX ? ratio : DOPPLER_MAX;
}

EnginePlacement engine_sound_placement(const double p[3], const double vs[3], const CameraState& camera, float gain) {
    double eye[3], vl[3];
    vector_of(camera.eye, eye);
    vector_of(camera.listener_velocity, vl);
    EnginePlacement out = {};
    double hz = std::round(engine_sound_doppler_ratio(p, vs, eye, vl) * ENGINE_SAMPLE_RATE);
    out.frequency = hz > 100.0 ? (hz < 1000000.0 ? int(hz) : 1000000) : 100;

    double d[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double len = std::sqrt(dd);
    // The volume falls as 1 / a: a is 2 at 49 feet and 3 at 97 feet, so full gain there gives
    // 10922. Closer than one foot a is held at 1, so nothing gets louder than its gain.
    double a = 1.0 + (len - 1.0) / DISTANCE_HALVING;
    if (!(a > 1.0)) a = 1.0;
    double volume = std::round(double(gain) * 32767.0 / a);
    out.volume = volume > 0.0 ? (volume < 32767.0 ? int(volume) : 32767) : 0;

    if (dd >= NEAR_SQUARED) {
        const float* r = camera.rotation;
        // The minus sign turns d round to point from the eye to the bike. Elements 0, 3 and 6 are
        // the camera's right axis, so a bike straight to the right gets 32767.
        double side = -(d[0] * r[0] + d[1] * r[3] + d[2] * r[6]) / len;
        out.pan = int(std::lround(side * 32767.0));
    }
    return out;
}

void engine_sound_update_from(EngineVoice* ev, const EngineBikeState& bike, float gain, const CameraState& camera) {
    if (!ev->voice) return;
    int n = engine_sound_samples_due(uint32_t(kobl_sound_position(ev->voice)), ev->write_position);
    if (n > 0) {
        static uint8_t bytes[ENGINE_MAX_WRITE];
        engine_sound_synthesize(ev, bike.inputs, n, bytes);
        // Synthesis has already moved write_position on by n, so the block starts n samples
        // earlier. Adding the ring size first keeps the unsigned difference from wrapping: at 100
        // after 410 samples, the start is 32458.
        kobl_sound_write(ev->voice, n, bytes, int((ev->write_position + ENGINE_RING - uint32_t(n)) % ENGINE_RING));
    }
    EnginePlacement place = engine_sound_placement(bike.position, bike.velocity, camera, gain * ev->volume_scale);
    kobl_sound_set_frequency(ev->voice, place.frequency);
    kobl_sound_set_volume(ev->voice, place.volume);
    kobl_sound_set_pan(ev->voice, place.pan);
}

void engine_sound_update(const Bike* bike, EngineVoice* ev, float gain, const CameraState& camera) {
    EngineBikeState state = {{bike_engine_rpm(bike), bike_engine_torque(bike), bike_get_throttle(bike)}, {}, {}};
    dBodyID frame = bike_get_frame_body(bike);
    body_position(frame).store(state.position);
    body_linear_velocity(frame).store(state.velocity);
    engine_sound_update_from(ev, state, gain, camera);
}
