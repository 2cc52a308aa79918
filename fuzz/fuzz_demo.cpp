// Demo files as they come from other players and old versions: the header is
// read, and when it is taken, frames are read into replayed riders (the
// records unpacked onto their bikes) and sought with "Rewind" and "Skip".
#include <ode/ode.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "race/demo.h"
#include "race/race.h"
#include "sim/bike_build.h"
#include "sim/physics.h"
#include "sim/terrain.h"

namespace {

// A track folder "t" for the header to name, a small ground for the poses,
// and the physics world the bikes live in.
void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_track_folder("t");
    const std::string hf = "1 2 0 8\n:" + std::string(50, '\x10');
    fuzz_write_file("data/t/terrain.hf", reinterpret_cast<const uint8_t*>(hf.data()), hf.size());
    dInitODE2(0);
    physics_world_create();
    static Terrain ground;
    terrain_create(&ground, 3, 2);
    g_terrain = &ground;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up_once();
    fuzz_write_file("data/demo.rldemo", data, size);
    vfs_reset();
    race_session = RaceSession{};
    if (!demo_open_reader("@demo.rldemo")) return 0;
    RaceSession& r = race_session;
    const int riders = r.demo.riders_per_frame < 3 ? r.demo.riders_per_frame : 3;
    for (int s = 0; s < riders; s++) {
        r.bikes[s] = race_create_bike(s, demo_rider_look(r.demo.riders[s]));
        r.kinds[s] = RIDER_REPLAYED;
        r.demo.record_slots[s] = s;
    }
    for (int i = 0; i < 16; i++) {
        demo_read_frame();
        r.tick++;
    }
    demo_seek(-128);
    demo_seek(128);
    demo_close_all();
    for (int s = 0; s < riders; s++) bike_free(r.bikes[s]);
    dJointGroupEmpty(contact_group);
    return 0;
}
