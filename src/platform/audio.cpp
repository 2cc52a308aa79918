// The current audio driver and the game's calls forwarded to it: "dsnd"
// first, "waveout" when that fails or is switched off, the readback driver on
// request; with none current every call does nothing.
#include <cstdint>

#include "platform/audio_driver.h"
#include "platform/log.h"

namespace {

// Null means that no driver is current. take_if_opened sets it and kobl_audio_close clears it; no
// lock guards it.
const KoblAudioDriver* g_current = nullptr;

// A driver is taken only whole, so that no forwarder calls through nothing.
KoblAudioDevice* take_if_opened(const KoblAudioDriver& driver, KoblAudioDevice* device) {
    // A failed open leaves g_current null, so kobl_audio_open can still try the next driver.
    if (!device) return nullptr;
    kobl_log("Sound driver \"%s\" started\n", driver.name);
    g_current = &driver;
    return device;
}

KoblAudioDevice* try_open(const KoblAudioDriver& driver, KoblWindow* window) {
    // Checked before open is called, so an incomplete driver never gets to acquire a device.
    if (!kobl_audio_driver_complete(driver)) {
        kobl_log("Sound driver \"%s\" is incomplete\n", driver.name);
        return nullptr;
    }
    return take_if_opened(driver, driver.open(window));
}

constexpr int DEFAULT_RATE = 22050;
constexpr int LOWEST_RATE = 8000;
constexpr int HIGHEST_RATE = 192000;

}  // namespace

int kobl_audio_driver_complete(const KoblAudioDriver& d) {
    return d.open && d.open_readback && d.close && d.update && d.readback && d.sound_create && d.sound_duplicate &&
           d.sound_free && d.play && d.stop && d.set_frequency && d.set_volume && d.set_pan && d.set_loop &&
           d.position && d.write;
}

int kobl_audio_option_rate() {
    int rate = kobl_option_int("sound-rate", DEFAULT_RATE);
    // A rate out of range is replaced, not clamped: 7999 gives 22050, not 8000.
    if (rate >= LOWEST_RATE && rate <= HIGHEST_RATE) return rate;
    kobl_log("unrecognized setting for %s\n", "sound-rate");
    return DEFAULT_RATE;
}

int kobl_audio_option_mixahead_fragments() {
    // The default gives 125 * 64 / 1000 = 8 fragments; 15 ms divides down to 0 and is raised to 1.
    // Widening to 64 bits first keeps a huge setting from overflowing the product.
    int64_t fragments = int64_t(kobl_option_int("sound-mixahead", 125)) * 64 / 1000;
    if (fragments < 1) return 1;
    if (fragments > 32) return 32;
    return int(fragments);
}

KoblAudioDevice* kobl_audio_open(KoblWindow* window) {
    if (g_current) return nullptr;
    KoblAudioDevice* device = nullptr;
    if (kobl_option_bool("dsnd", 1)) device = try_open(kobl_ds_driver, window);
    // Reached with a null device whether "dsnd" was switched off, incomplete or failed to open.
    if (!device && kobl_option_bool("waveout", 1)) device = try_open(kobl_wo_driver, window);
    return device;
}

KoblAudioDevice* kobl_audio_open_readback(KoblWindow* window, int rate, int frames) {
    if (g_current || !kobl_audio_driver_complete(kobl_rb_driver)) return nullptr;
    return take_if_opened(kobl_rb_driver, kobl_rb_driver.open_readback(window, rate, frames));
}

void kobl_audio_close(KoblAudioDevice* device) {
    if (!g_current) return;
    // The pointer is cleared only after the call that goes through it. Voices of the closed driver
    // must not be used once another is open: the forwarders test that some driver is current, not
    // that it made the voice.
    g_current->close(device);
    g_current = nullptr;
}

int kobl_audio_update(KoblAudioDevice* device) { return g_current ? g_current->update(device) : 0; }

const uint8_t* kobl_audio_readback(KoblAudioDevice* device) {
    return g_current ? g_current->readback(device) : nullptr;
}

KoblSound* kobl_sound_create(KoblAudioDevice* device, int length, const uint8_t* samples, int rate) {
    // A driver may rely on these checks: the "dsnd" one converts length straight to size_t for
    // malloc and memcpy, where a negative value would turn huge.
    if (!g_current || !samples || length <= 0) return nullptr;
    return g_current->sound_create(device, length, samples, rate);
}

KoblSound* kobl_sound_duplicate(KoblSound* sound) {
    return g_current && sound ? g_current->sound_duplicate(sound) : nullptr;
}

void kobl_sound_free(KoblSound* sound) {
    if (g_current && sound) g_current->sound_free(sound);
}

void kobl_sound_play(KoblSound* sound) {
    if (g_current && sound) g_current->play(sound);
}

void kobl_sound_stop(KoblSound* sound) {
    if (g_current && sound) g_current->stop(sound);
}

void kobl_sound_set_frequency(KoblSound* sound, int frequency) {
    // Values pass through unchanged and each driver applies its own limits; "dsnd" keeps the
    // frequency within 100..200000.
    if (g_current && sound) g_current->set_frequency(sound, frequency);
}

void kobl_sound_set_volume(KoblSound* sound, int volume) {
    if (g_current && sound) g_current->set_volume(sound, volume);
}

void kobl_sound_set_pan(KoblSound* sound, int pan) {
    if (g_current && sound) g_current->set_pan(sound, pan);
}

void kobl_sound_set_loop(KoblSound* sound, int loop) {
    if (g_current && sound) g_current->set_loop(sound, loop);
}

// A 0 can also mean a voice at its first sample, so it does not prove that the voice has stopped.
int kobl_sound_position(KoblSound* sound) { return g_current && sound ? g_current->position(sound) : 0; }

void kobl_sound_write(KoblSound* sound, int length, const uint8_t* samples, int offset) {
    // Only the pointers are checked here; length and offset go to the driver as given, and "dsnd"
    // passes them on to kobl_mix_ring_write under its device lock.
    if (g_current && sound && samples) g_current->write(sound, length, samples, offset);
}
