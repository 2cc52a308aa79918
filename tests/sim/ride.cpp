#include "ride.h"


#include <cstdarg>
#include <initializer_list>

static void count_solver_message(int, const char*, va_list) { Ride::solver_messages++; }

void Ride::use_data_set() {
    solver_messages = 0;
    dSetMessageHandler(count_solver_message);
    // The test's own files go into the home folder, the first data folder;
    // the generated data set is the second.
    setenv("XDG_DATA_HOME", data.file("xdg").c_str(), 1);
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    for (const char* name : {"@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                             "@generic_swingarm.shp", "@generic_rider.shp", "@front_wheel.shp", "@rear_wheel.shp"})
        ASSERT_NE(shape_load(name), nullptr) << name << " is not in the generated data set";
}
