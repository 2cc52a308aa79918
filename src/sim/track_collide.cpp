// What the race tick tests a bike against on the track: the ground and the
// statues near it; and the order in which it tests pairs of bikes: fastest
// first.
#include <ode/ode.h>

#include "sim/bike.h"
#include "sim/bike_collide.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "sim/track_objects.h"

void collide_bike_world(Bike* bike) {
    collide_bike_terrain(bike);
    const dReal* p = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
    const GrowArray<int>& near = objgrid_statues_near(float(p[0]), float(p[2]));
    for (int i : near) {
        Statue& statue = g_track.objects.statues[i];
        float pos[3] = {statue.x, statue.y, statue.z};
        if (collide_statue_bike(bike, statue.shape, nullptr, pos, statue.orientation))
            statue.touch_tick = sim_race_tick();
    }
}

int collide_cmp_bike_speed(const void* a, const void* b) {
    auto speed2 = [](const void* element) {
        const dReal* v = dBodyGetLinearVel((*static_cast<Bike* const*>(element))->bodies[BIKE_BODY_FRAME]);
        return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    };
    dReal sa = speed2(a), sb = speed2(b);
    return sa > sb ? -1 : (sb > sa ? 1 : 0);
}
