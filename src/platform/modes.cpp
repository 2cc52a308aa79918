/*
 * Builds the list of display modes once and uses it to put a window fullscreen. SDL's modes become
 * raw records, lose unusable depths and duplicates, and end in a zero-terminated array that
 * g_modes keeps between calls. A fullscreen request takes the smallest mode from it that is large
 * enough, or the desktop's size when none is.
 */
#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#include "platform/window_internal.h"

namespace {

KoblVideoMode* g_modes = nullptr;

bool usable_depth(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The end marker is an all-zero entry; loops stop on it rather than on a count.
bool is_end(const KoblVideoMode& m) { return m.width == 0 && m.height == 0 && m.bits_per_pixel == 0; }

KoblRawMode raw_from_sdl(const SDL_DisplayMode& m) {
    return {m.w, m.h, kobl_sdl_format_depth(m.format), m.refresh_rate};
}

}  // namespace

int kobl_sdl_format_depth(uint32_t pixel_format) {
    // A format with 24 colour bits stored in 4 bytes counts as 32, while 24 bits packed in 3 bytes
    // stay 24.
    int bits = int(SDL_BITSPERPIXEL(pixel_format));
    return (bits == 24 && SDL_BYTESPERPIXEL(pixel_format) == 4) ? 32 : bits;
}

// The registry mode goes first, so a raw mode equal to it is dropped as a duplicate. The caller
// owns the array; null means no memory, while a lack of usable modes gives an array with just its
// end marker.
KoblVideoMode* kobl_video_modes_from(const KoblRawMode* registry, const KoblRawMode* raw, int count) {
    // Room for every raw mode, the registry mode and the end marker; calloc
    // leaves the end marker in place.
    auto* modes = static_cast<KoblVideoMode*>(calloc(size_t(count) + 2, sizeof(KoblVideoMode)));
    if (!modes) return nullptr;
    int kept = 0;
    if (registry) {
        const KoblRawMode& r = *registry;
        if (usable_depth(r.bits_per_pixel)) {
            modes[kept++] = {r.width, r.height, r.bits_per_pixel};
            kobl_log("Registry mode is %dx%dx%d@%dhz\n", r.width, r.height, r.bits_per_pixel, r.refresh_rate);
        } else {
            kobl_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", r.width, r.height, r.bits_per_pixel,
                     r.refresh_rate);
        }
    }
    for (int i = 0; i < count; ++i) {
        const KoblRawMode& m = raw[i];
        if (!usable_depth(m.bits_per_pixel)) {
            kobl_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits_per_pixel,
                     m.refresh_rate);
            continue;
        }
        // The refresh rate is left out of the comparison: 1024x768x32 at 60 and at 75 Hz makes one
        // entry.
        bool seen = std::any_of(modes, modes + kept, [&](const KoblVideoMode& k) {
            return k.width == m.width && k.height == m.height && k.bits_per_pixel == m.bits_per_pixel;
        });
        if (seen) continue;
        modes[kept++] = {m.width, m.height, m.bits_per_pixel};
        kobl_log("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits_per_pixel, m.refresh_rate);
    }
    return modes;
}

const KoblVideoMode* kobl_video_modes() {
    if (g_modes) return g_modes;
    // The list is wanted before the window opens; video stays initialised for
    // the rest of the run so that the list's display stays there.
    if (!kobl_sdl_init(SDL_INIT_VIDEO)) {
        kobl_log("Can't initialise SDL video: %s\n", SDL_GetError());
        // The empty list is cached as well, so a failed start of SDL video is not tried again by
        // later calls here.
        g_modes = kobl_video_modes_from(nullptr, nullptr, 0);
        return g_modes;
    }
    SDL_DisplayMode m;
    bool have_registry = SDL_GetDesktopDisplayMode(0, &m) == 0;
    KoblRawMode registry = have_registry ? raw_from_sdl(m) : KoblRawMode{};
    std::vector<KoblRawMode> raw;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i)
        if (SDL_GetDisplayMode(0, i, &m) == 0) raw.push_back(raw_from_sdl(m));
    g_modes = kobl_video_modes_from(have_registry ? &registry : nullptr, raw.data(), int(raw.size()));
    return g_modes;
}

// The smallest width plus height wins among modes at least as large in both directions; depth
// plays no part. For 800x600, out of 1920x1080 (3000), 1280x720 (2000) and 1024x768 (1792) the
// last is chosen. On a tie the earlier entry stays, and without a fit the outputs are left
// unwritten.
int kobl_display_mode_choose(const KoblVideoMode* modes, int width, int height, int* chosen_width,
                             int* chosen_height) {
    const KoblVideoMode* best = nullptr;
    for (const KoblVideoMode* m = modes; !is_end(*m); ++m) {
        if (m->width < width || m->height < height) continue;
        if (!best || m->width + m->height < best->width + best->height) best = m;
    }
    if (!best) return 0;
    *chosen_width = best->width;
    *chosen_height = best->height;
    return 1;
}

void kobl_desktop_size(int* width, int* height) {
    SDL_DisplayMode m;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0) {
        *width = m.w;
        *height = m.h;
    } else {
        *width = 640;
        *height = 480;
    }
}

int kobl_set_display_mode(KoblWindow* window, int width, int height) {
    if (width == 0 || height == 0) {
        // No size of its own: the desktop's mode at the desktop's size.
        kobl_desktop_size(&window->fullscreen_width, &window->fullscreen_height);
        return SDL_SetWindowFullscreen(window->native, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    const KoblVideoMode* modes = kobl_video_modes();
    int w, h;
    if (!modes || !kobl_display_mode_choose(modes, width, height, &w, &h)) kobl_desktop_size(&w, &h);
    // Stored before the switch because kobl_window_activate asks for this size again when the
    // focus returns.
    window->fullscreen_width = w;
    window->fullscreen_height = h;
    // Format and refresh rate 0: the depth and rate stay the system's choice.
    SDL_DisplayMode mode = {0, w, h, 0, nullptr};
    if (SDL_SetWindowDisplayMode(window->native, &mode) != 0) return 0;
    return SDL_SetWindowFullscreen(window->native, SDL_WINDOW_FULLSCREEN) == 0;
}
