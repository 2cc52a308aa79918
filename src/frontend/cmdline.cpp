/*
 * Turns the argument list into settings in RunOptions, MainLocals and AppContext. cmdline_read
 * tries the options one by one at a cursor; cmdline_match tests one name and moves the cursor past
 * what it consumed. Options are applied in the order given, so a later one overrides an earlier
 * one that sets the same value. An argument that no option claims is the demo file or an error.
 * Stored texts point into the argument strings, which must outlive the records.
 */
#include "frontend/cmdline.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/app.h"
#include "frontend/frame_timing.h"
#include "platform/log.h"
#include "sim/vec.h"

// A null value asks for a bare flag, which must match exactly. Otherwise both "--width 800" and
// "--width=800" match, and a last argument without its value still returns 1 with *value null, so
// the caller must check for that.
int cmdline_match(CmdlineCursor* c, const char* name, const char** value) {
    if (c->left <= 0 || c->end_of_options) return 0;
    const char* arg = c->current[0];
    if (!value) {
        if (strcmp(arg, name) != 0) return 0;
        c->current++;
        c->left--;
        return 1;
    }
    // Only value options notice "--". It is consumed without a match, so the rest of the chain in
    // cmdline_read also fails and the next argument is read as a file in the same pass.
    if (strcmp(arg, "--") == 0) {
        c->end_of_options = 1;
        c->current++;
        c->left--;
        return 0;
    }
    size_t n = strlen(name);
    if (strcmp(arg, name) == 0) {
        // The next argument is taken whatever it looks like: "--track --editor" names a track
        // "--editor".
        if (c->left >= 2) {
            *value = c->current[1];
            c->current += 2;
            c->left -= 2;
        } else {
            *value = nullptr;
            c->current++;
            c->left--;
        }
        return 1;
    }
    // The "=" right after the name keeps "--detail" from matching a longer option; "--track="
    // gives an empty text, not null.
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        c->current++;
        c->left--;
        return 1;
    }
    return 0;
}

namespace {

// "%d" without its undefined result out of range: a number past the int
// range saturates, and the option's own clamp follows.
int read_int(const char* value, int* out) {
    if (!value) return 0;
    char* end = nullptr;
    // strtoll itself saturates, then the clamp narrows: 99999999999 becomes INT_MAX. Text after
    // the digits is ignored, so "12x" reads as 12.
    long long n = strtoll(value, &end, 10);
    // Without digits *out keeps its old value.
    if (end == value) return 0;
    *out = int(clampv<long long>(n, INT_MIN, INT_MAX));
    return 1;
}
// atoi's reading (0 when no number), saturating like read_int.
int read_atoi(const char* value) {
    int i = 0;
    read_int(value, &i);
    return i;
}
int read_float(const char* value, float* out) { return value && sscanf(value, "%f", out) == 1; }

// Errors end the program with status 1, the message on standard error.
KOBL_PRINTF(1, 2) CmdlineResult fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    return CMDLINE_ERROR;
}

}  // namespace

// args must start at the first real argument, without the program name, which would be taken for
// the demo file. On an error the options read so far stay stored.
CmdlineResult cmdline_read(int count, char** args, RunOptions* ro, AppContext* app, MainLocals* ml) {
    CmdlineCursor c{count, args, 0};
    while (c.left > 0) {
        // Fresh for each pass, so v is null unless this pass found a value.
        const char* v = nullptr;
        int i = 0;
        float f = 0.0f;
        if (cmdline_match(&c, "--fugly", nullptr)) {
            ro->flat_shading = 1;
        } else if (cmdline_match(&c, "--nosound", nullptr)) {
            ml->no_sound = 1;
        } else if (cmdline_match(&c, "--novertexarrays", nullptr)) {
            ro->no_vertex_arrays = 1;
        } else if (cmdline_match(&c, "--nolearn", nullptr)) {
            ro->learn = 0;
        } else if (cmdline_match(&c, "--debug", nullptr)) {
            ro->debug_level = 1;
        } else if (cmdline_match(&c, "--super-debug", nullptr)) {
            ro->debug_level = 2;
        } else if (cmdline_match(&c, "--practice", nullptr)) {
            ro->practice = 1;
        } else if (cmdline_match(&c, "--warp", nullptr)) {
            ml->warp = 1;
        } else if (cmdline_match(&c, "--texture-detail", &v)) {
            if (!read_int(v, &i)) return fail("Bad arg for --texture-detail\n");
            // Sets both levels, so order counts: "--texture-detail 3 --ground-texture-detail 1"
            // gives 3 and 1, the reverse order 3 and 3.
            ro->model_texture_skip = ro->ground_texture_min_level = clampv(i, 0, 4);
        } else if (cmdline_match(&c, "--ground-texture-detail", &v)) {
            if (!read_int(v, &i)) return fail("Bad arg for --ground-texture-detail\n");
            ro->ground_texture_min_level = clampv(i, 0, 4);
        } else if (cmdline_match(&c, "--roostfrequency", &v)) {
            if (!read_int(v, &i)) return fail("Bad arg for --roostfrequency\n");
            ro->roost_frequency = clampv(i, 0, 1000);
        } else if (cmdline_match(&c, "--erode", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --erode\n");
            ro->erosion = clampv(f, 0.0f, 1.0f);
        } else if (cmdline_match(&c, "--detail", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --detail\n");
            ro->ground_detail = f;
        } else if (cmdline_match(&c, "--max-detail-distance", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --max-detail-distance\n");
        } else if (cmdline_match(&c, "--lod-scale", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --lod-scale\n");
            ro->lod_scale = clampv(f, 1e-6f, 1e6f);
        } else if (cmdline_match(&c, "--lod-bias", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --lod-bias\n");
            ro->lod_bias = f;
        } else if (cmdline_match(&c, "--lock-fps", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --lock-fps\n");
            // Zero or less selects normal frame timing rather than being raised to LOCK_FPS_MIN.
            ml->lock_fps = f > 0.0f ? clampv(f, LOCK_FPS_MIN, LOCK_FPS_MAX) : 0.0f;
        } else if (cmdline_match(&c, "--fake-lag", &v)) {
            if (!read_float(v, &f)) return fail("Bad arg for --fake-lag\n");
            // 250 is stored as 0.25, and 1000 or more as 1.
            ro->fake_lag = clampv(f * 0.001, 0.0, 1.0);
        } else if (cmdline_match(&c, "--fake-loss", &v)) {
            if (!read_int(v, &i)) return fail("Bad arg for --fake-loss\n");
            ro->fake_loss = clampv(i, 0, 100);
        } else if (cmdline_match(&c, "--record-audio", &v)) {
            if (v) ml->record_audio = v;
        } else if (cmdline_match(&c, "--record-video", nullptr)) {
            ml->record_video = 1;
        } else if (cmdline_match(&c, "--rotate-lineup", &v)) {
            // The rotation moves slot i to (i + N) mod 40: kept in 0..39 so that
            // a negative N rotates backwards instead of indexing before slot 0.
            if (read_int(v, &i)) ro->rotate_lineup = (i % RIDER_SLOTS + RIDER_SLOTS) % RIDER_SLOTS;
        } else if (cmdline_match(&c, "--editor", nullptr)) {
            ro->editor_enabled = 1;
        } else if (cmdline_match(&c, "--hidden-pause", nullptr)) {
            ml->pause_hidden = 1;
        } else if (cmdline_match(&c, "--hidden-hud", nullptr)) {
            ml->hud_hidden = 1;
        } else if (cmdline_match(&c, "--bikes", &v)) {
            fprintf(stderr, "--bikes doesn't do anything anymore\n");
        } else if (cmdline_match(&c, "--width", &v)) {
            // A missing or unreadable number leaves the earlier width.
            if (read_int(v, &i)) ro->xres = i;
        } else if (cmdline_match(&c, "--height", &v)) {
            if (read_int(v, &i)) ro->yres = i;
        } else if (cmdline_match(&c, "--depth", &v)) {
            // The colour bits are the low byte of the window's open flags; a
            // larger value would set flag bits such as fullscreen.
            if (v) {
                int bits = read_atoi(v);
                if (bits < 0 || bits > 255) return fail("Bad arg for --depth\n");
                ml->colour_bits = bits;
            }
        } else if (cmdline_match(&c, "--draw-fps", &v)) {
            // Needs a value; one without a number stores 0.
            if (v) ro->draw_fps = read_atoi(v);
        } else if (cmdline_match(&c, "--draw-time", &v)) {
            if (v) ro->draw_time = read_atoi(v);
        } else if (cmdline_match(&c, "--draw-ping", &v)) {
            if (v) ro->draw_ping = read_atoi(v);
        } else if (cmdline_match(&c, "--draw-render-stats", &v)) {
            if (v) ro->draw_render_stats = read_atoi(v);
        } else if (cmdline_match(&c, "--track", &v)) {
            if (v && *v) ml->track_name = v;  // "--track=" names no track
        } else if (cmdline_match(&c, "--connect", &v)) {
            // Skips the 8 characters of "rutline:", so "rutline:host" stores "host".
            if (v) ml->connect_target = strncmp(v, "rutline:", 8) == 0 ? v + 8 : v;
        } else if (cmdline_match(&c, "--password", &v)) {
            if (v) ml->password = v;
        } else if (cmdline_match(&c, "--chase-center", &v)) {
            float x, y, z;
            if (!v || sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) return fail("Bad arg for --chase-center\n");
            ml->chase_center[0] = x;
            ml->chase_center[1] = y;
            ml->chase_center[2] = z;
        } else if (cmdline_match(&c, "--open-home", nullptr)) {
            // Returns at once: later arguments are not read, so a bad one after this goes
            // unreported.
            return CMDLINE_OPEN_HOME;
        } else if (cmdline_match(&c, "--glfinish", nullptr)) {
            ml->glfinish = 1;
        } else {
            // Without this stop c.current[0] would be read past the last argument.
            if (c.left == 0) break;  // "--" was the last argument
            const char* arg = c.current[0];
            // A lone "-" counts as an option too; after "--" a name that starts with "-" is
            // accepted as a file.
            if (arg[0] == '-' && !c.end_of_options) return fail("bad option '%s'\n", arg);
            // demo_file must be null on entry, since it also marks that a file was already given.
            if (app->demo_file) return fail("Too many files!\n");
            app->demo_file = arg;
            c.current++;
            c.left--;
        }
    }
    return CMDLINE_GO_ON;
}
