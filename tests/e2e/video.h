// The video the e2e tests record with "--record-video" in a 320 x 240
// window: whole P6 pictures one after another on standard output, and how
// far two of them differ.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace e2e {

constexpr int VIDEO_W = 320, VIDEO_H = 240;
// The home folder's config that opens such a window.
const std::string VIDEO_CONFIG = "video_mode=Windowed\nxres=320\nyres=240\n";
const std::string VIDEO_HEADER = "P6\n320 240\n255\n";
const size_t VIDEO_PICTURE = VIDEO_HEADER.size() + size_t(VIDEO_W) * VIDEO_H * 3;

inline long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The pixels of two pictures' RGB bytes whose channels differ by more than 24
// in sum.
inline int pixels_changed(const unsigned char* a, const unsigned char* b) {
    int n = 0;
    for (size_t i = 0; i < size_t(VIDEO_W) * VIDEO_H * 3; i += 3)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
    return n;
}

}  // namespace e2e
