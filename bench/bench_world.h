// The physics world and an empty race session for a benchmark, with the
// generated data set as the second data folder and a home folder of the
// benchmark's own, so that demos and lines written during a run never reach
// the user's folder.
#pragma once
#include <ode/ode.h>

#include <cstdlib>

#include "files/vfs.h"
#include "race/race.h"
#include "sim/physics.h"

inline void bench_world_create() {
    static char home[] = "/tmp/rutline-bench-XXXXXX";
    static const char* made = mkdtemp(home);
    if (!made) abort();
    setenv("XDG_DATA_HOME", made, 1);
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    static bool ode_ready = dInitODE2(0) != 0;
    (void)ode_ready;
    physics_world_create();
    race_session = RaceSession{};
}
