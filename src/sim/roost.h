// Roost: the dirt that wheels digging into soft ground throw, and the splash
// of wet ground. Each tick every bike's wheels emit particles as the tile
// materials under their contacts say (up to four RoostTypes per tile), every
// live particle flies on, and those that land are retired. The pool of 2000
// is fixed; particle i is drawn as the track's billboard i. With erosion the
// dirt is dug out of the ground where a particle is born and laid down where
// it lands.
#pragma once
#include <cstdint>

#include "sim/tiles.h"

struct Bike;
struct WheelState;

enum { ROOST_PARTICLES = 2000, ROOST_NO_PARTICLE = -1 };

struct RoostParticle {
    float position[3];
    float velocity[3];
    int billboard;
    uint8_t amount;  // dirt carried; 255 stands for 0.25
    RoostType type;  // a copy: the ground's table may go before the particle
    int next;        // free or live list link
};

struct RoostPool {
    RoostParticle particles[ROOST_PARTICLES];
    int free_head = ROOST_NO_PARTICLE;  // no particle before the first reset
    int live_head = ROOST_NO_PARTICLE;  // newest first
    int live_count = 0;
    // Run options: the emission budget in percent of one particle per wheel
    // and tick (0..1000), and the erosion factor (0: the ground never changes).
    int frequency = 0;
    float erosion = 0;
};

extern RoostPool g_roost;

// Every particle free, in index order, its billboard hidden.
void roost_reset();
// Per bike and tick; simulated is 0 for a bike posed from state frames,
// whose contacts are then found here.
void roost_emit_bike(Bike* bike, int simulated);
void roost_emit_wheel(WheelState* wheel, int simulated, int budget, float spread_limit);
// 1, or 0 when the pool is empty.
int roost_spawn(const float position[3], const float velocity[3], float amount, const RoostType& type);
// Once per tick after the world step.
void roost_update();
