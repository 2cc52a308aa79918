// The order in which the race tick tests pairs of bikes: fastest first.
#include <ode/ode.h>

#include "sim/bike.h"
#include "sim/track_objects.h"

int collide_cmp_bike_speed(const void* a, const void* b) {
    auto speed2 = [](const void* element) {
        const dReal* v = dBodyGetLinearVel((*static_cast<Bike* const*>(element))->bodies[BIKE_BODY_FRAME]);
        return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    };
    dReal sa = speed2(a), sb = speed2(b);
    return sa > sb ? -1 : (sb > sa ? 1 : 0);
}
