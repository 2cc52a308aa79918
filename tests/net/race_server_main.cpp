// The tests' race server as a program of its own, for the end-to-end tests
// that join it with copies of the game: it writes its port to the file
// given, takes the track hash from the installed track, runs until SIGTERM or the given seconds have passed, restarts the
// race whenever a new rider joins one already run, and writes one line per
// rider joined and per disconnect to standard output.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/vfs.h"
#include "net/race_server.h"
#include "sim/track.h"

namespace {

volatile sig_atomic_t stop = 0;

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The hash of the installed track, as an honest server has it: the data
// folders are the game's (RL_HOME).
int installed_track_hash(const char* name, uint8_t out[20]) {
    vfs_reset();
    g_track.name = name;
    if (!track_load()) return 0;
    memcpy(out, g_track.hash, 20);
    track_free();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s PORT_FILE SECONDS\n", argv[0]);
        return 2;
    }
    RaceServerConfig config;
    config.restart_on_join = 1;
    if (!installed_track_hash(config.track.c_str(), config.track_hash)) {
        fprintf(stderr, "can't load track %s\n", config.track.c_str());
        return 1;
    }
    signal(SIGTERM, [](int) { stop = 1; });
    RaceServer server(config);
    FILE* port_file = fopen(argv[1], "w");
    if (!port_file || server.port() == 0) return 1;
    fprintf(port_file, "%d\n", server.port());
    fclose(port_file);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const double start = seconds_now(), limit = atof(argv[2]);
    int joined[40] = {}, disconnects = 0;
    while (!stop && seconds_now() - start < limit) {
        server.step(seconds_now());
        for (int slot = 0; slot < 40; slot++) {
            int now_joined = server.client(slot).info_taken;
            if (now_joined && !joined[slot]) printf("rider joined in slot %d\n", slot);
            joined[slot] = now_joined;
        }
        for (; disconnects < server.disconnects(); disconnects++) printf("rider disconnected\n");
        timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return 0;
}
