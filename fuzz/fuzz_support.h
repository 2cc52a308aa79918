// What the fuzz targets share: a scratch folder of their own (TMPDIR, set by
// the test), empty data folders inside it, and the input written to a file
// there so that the readers see it through DataStream as the game does.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "files/vfs.h"

inline const std::string& fuzz_scratch() {
    static std::string dir = [] {
        const char* t = getenv("TMPDIR");
        std::string d = std::string(t ? t : "/tmp") + "/rl-fuzz-" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        mkdir((d + "/home").c_str(), 0700);
        mkdir((d + "/data").c_str(), 0700);
        setenv("XDG_DATA_HOME", (d + "/home").c_str(), 1);
        setenv("RL_HOME", (d + "/data").c_str(), 1);
        unsetenv("KOBL_LOGFILE");
        return d;
    }();
    return dir;
}

// An empty track folder of the given name in the scratch data folder, for a
// reader that opens files under the track's own folder.
inline void fuzz_track_folder(const std::string& name) {
    mkdir((fuzz_scratch() + "/data/" + name).c_str(), 0700);
}

// Writes the bytes to the scratch path and returns it.
inline std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = fuzz_scratch() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
    }
    return path;
}
