// OpenAL's own wave file writer as a test's output device: the process's
// OpenAL configuration (made before the first OpenAL call, since OpenAL reads
// it once per process: a test binary of its own), the writer at 44100 frames
// a second, 16-bit stereo, nothing between the mix and the file (no dither,
// no limiter), one file each device writes anew; and the file read back.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tmpdir.h"

constexpr int WAVE_RATE = 44100;  // the writer's, below

// The configuration and the file, removed at exit.
struct WaveWriter {
    std::filesystem::path dir, conf, wave;
    WaveWriter() {
        dir = std::filesystem::path(RL_TEST_TMP_DIR) / ("openal-wave-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        conf = dir / "alsoft.conf";
        wave = dir / "out.wav";
        std::ofstream(conf) << "[general]\n"
                               "drivers = wave\n"
                               "frequency = 44100\n"
                               "channels = stereo\n"
                               "sample-type = int16\n"
                               "period_size = 256\n"
                               "dither = false\n"
                               "output-limiter = false\n"
                               "hrtf = false\n"
                               "[wave]\n"
                               "file = " + wave.string() + "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveWriter() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

inline const WaveWriter& wave_writer() {
    static const WaveWriter writer;
    return writer;
}

inline uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
inline int le16(const std::string& s, size_t at) { return int(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// The file's 16-bit stereo frames, left then right; empty when it is not
// such a file.
struct Wave {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};
inline Wave read_wave(const std::string& path) {
    Wave w;
    const std::string f = read_file(path);
    if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return w;
    for (size_t at = 12; at + 8 <= f.size();) {
        const std::string id = f.substr(at, 4);
        size_t size = le32(f, at + 4);
        at += 8;
        if (size > f.size() - at) size = f.size() - at;  // a header the writer never finished
        if (id == "fmt " && size >= 16) {
            w.channels = le16(f, at + 2);
            w.rate = int(le32(f, at + 4));
            w.bits = le16(f, at + 14);
        } else if (id == "data") {
            if (w.bits != 16) return w;
            for (size_t i = 0; i + 1 < size; i += 2) w.samples.push_back(int16_t(le16(f, at + i)));
        }
        at += size + (size & 1);
    }
    return w;
}

// The frames heard steadily: from a little after the first sound to a little
// before the end (the writer's last update may be part silence).
inline std::vector<int16_t> steady(const Wave& w) {
    size_t first = 0;
    while (first < w.samples.size() && w.samples[first] == 0) first++;
    first = (first & ~size_t(1)) + 2 * 2048;
    const size_t end = w.samples.size() > 2 * 1024 ? w.samples.size() - 2 * 1024 : 0;
    if (first >= end) return {};
    return std::vector<int16_t>(w.samples.begin() + long(first), w.samples.begin() + long(end));
}

// One side as the readback measures take it, in units of an 8-bit sample.
inline std::vector<double> wave_side(const std::vector<int16_t>& frames, int channel) {
    std::vector<double> s;
    for (size_t i = size_t(channel); i < frames.size(); i += 2) s.push_back(frames[i] / 256.0);
    return s;
}

