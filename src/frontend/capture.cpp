#include "frontend/capture.h"

#include <GL/gl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/datastream.h"
#include "files/message.h"
#include "files/png_io.h"
#include "files/vfs.h"
#include "frontend/app.h"
#include "platform/audio.h"
#include "platform/output_stream.h"

namespace {

constexpr int AUDIO_BLOCK_BYTES = 1380;  // 690 stereo frames of 8 bits

// 0 until a number has been taken from the scan of data file names; after that, the next number to
// use.
int screenshot_counter = 0;
bool video_open = false;
DataStream* audio_file = nullptr;
bool audio_failed = false;

// The number after "screenshot" at the start of a name, or -1; numbers past
// the largest int count as the largest.
long long screenshot_name_number(const char* name) {
    static const char prefix[] = "screenshot";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0) return -1;
    const char* p = name + sizeof prefix - 1;
    if (*p < '0' || *p > '9') return -1;
    long long n = 0;
    // Stops growing at INT_MAX, but one last digit can pass it: 9999999999 leaves the loop whole,
    // so the return clamps again.
    for (; *p >= '0' && *p <= '9'; p++) n = n >= INT_MAX ? INT_MAX : n * 10 + (*p - '0');
    return n > INT_MAX ? INT_MAX : n;
}

// The viewport as RGB rows, bottom row first; null (the frame skipped) when
// the memory is not there.
unsigned char* read_viewport(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    auto* rows = static_cast<unsigned char*>(malloc(size_t(w) * size_t(h) * 3));
    if (!rows) return nullptr;
    // Rows must be packed: with an alignment of 4, a 641-pixel row would take 1924 bytes instead
    // of 1923 and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows);
    return rows;
}

// A failed stream write is said once; the stream stops.
void video_failed(const char* why) {
    msg_printf("Video capture stopped: %.900s", why);
    video_open = false;
}

}  // namespace

int screenshot_next_number(int* counter, const char* const* names) {
    long long c = *counter;
    if (c <= 0) {
        // The highest number wins: with screenshot007.png in the list this returns 8 and leaves 9
        // in the counter. Later calls don't look at the names.
        for (const char* const* n = names; n && *n; n++) {
            const long long k = screenshot_name_number(*n);
            if (k > c) c = k;
        }
        if (c + 2 > INT_MAX) return -1;
        *counter = int(c + 2);
        return int(c + 1);
    }
    if (c == INT_MAX) return -1;
    *counter = int(c + 1);
    return int(c);
}

void screenshot_save() {
    // The number is used up even when reading or saving then fails.
    const int number = screenshot_next_number(&screenshot_counter, vfs_list_names());
    if (number < 0) {
        msg_print("Can't save a screenshot: no screenshot number is left");
        return;
    }
    const int w = app_context.viewport_w, h = app_context.viewport_h;
    unsigned char* rows = read_viewport(w, h);
    if (!rows) return;
    char name[64];
    snprintf(name, sizeof name, "@screenshot%03d.png", number);
    const int saved = img_write_png_rgb(name, rows, w, h);
    free(rows);
    if (saved) msg_printf("Saved \"%s\"", name + 1);
    else msg_printf("Can't save \"%s\"", name + 1);
}

void capture_video_start() {
    video_open = kobl_stdout_claim();
    if (!video_open) msg_print("Video capture: standard output can't be used");
}

void capture_video_frame() {
    if (!video_open) return;
    const int w = app_context.viewport_w, h = app_context.viewport_h;
    unsigned char* rows = read_viewport(w, h);
    if (!rows) return;
    char header[64];
    const int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    const char* why = nullptr;
    bool ok = kobl_stdout_write(header, size_t(n), &why);
    // PPM stores the top row first, while glReadPixels gave the bottom one first.
    for (int y = h - 1; ok && y >= 0; y--) ok = kobl_stdout_write(rows + size_t(y) * size_t(w) * 3, size_t(w) * 3, &why);
    free(rows);
    if (!ok) video_failed(why);
}

// The path is the player's: written where it is (a pipe, a device, a link's
// target), never replaced by a file of the game's.
void capture_audio_open(const char* file) {
    kobl_keep_running_on_broken_pipes();
    errno = 0;
    audio_file = dfile_open_new(file, "wbo");
    audio_failed = false;
    if (audio_file) return;
    // The reason first: a HUD line is cut after 127 characters.
    if (errno) msg_printf("Can't record the audio (%s): \"%.900s\"", strerror(errno), file);
    else msg_printf("Can't record the audio: \"%.900s\"", file);
}

void capture_audio_block(KoblAudioDevice* device) {
    const uint8_t* block = kobl_audio_readback(device);
    if (!audio_file || audio_failed || !block) return;
    errno = 0;
    if (dfile_write(audio_file, block, AUDIO_BLOCK_BYTES) != AUDIO_BLOCK_BYTES) {
        msg_printf("Audio capture stopped: %s", errno ? strerror(errno) : "a write failed");
        audio_failed = true;
    }
}

void capture_audio_close() {
    if (!audio_file) return;
    // A failed write has already been reported, so a failed close after it stays silent.
    if (!dfile_close(audio_file) && !audio_failed) msg_print("Audio capture: the file could not be finished");
    audio_file = nullptr;
}
