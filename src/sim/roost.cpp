/*
 * Moves dirt and splash particles through a fixed pool whose slots are on a free or a live list,
 * both linked through the same field. Emission goes from the bike to its two wheels, then to a
 * splash or a thrown emitter as the tile's types say, and ends in roost_spawn, which takes a free
 * slot. roost_update flies the live list and hands landed slots back. The parts share g_roost, the
 * track's billboards and the terrain heights. roost_reset has to run before the first spawn, since
 * the free list starts out empty.
 */
#include "sim/roost.h"

#include <cmath>

#include "files/random.h"
#include "sim/bike.h"
#include "sim/contact.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"

RoostPool g_roost;

namespace {

constexpr float TICK = 1.0f / 128.0f;
constexpr float GRAVITY = 32.0f;
constexpr float FRONT_SPREAD_LIMIT = float(M_PI / 8);
constexpr float REAR_SPREAD_LIMIT = float(2 * M_PI);
constexpr float ROLLING_SPREAD = float(M_PI / 64);  // the wheel rolls with the ground
constexpr float MAX_DIG_DEPTH = 0.1f;
constexpr float MAX_AMOUNT = 0.25f;
// A full load of 0.25 comes to 0.25 * 1020 = 255, the largest value the byte can hold.
constexpr float AMOUNT_SCALE = 1020.0f;  // amount byte per unit of dirt

// A uniform number in [0, 1) from the shared generator.
float uniform() { return float(rng_next() >> 8) * (1.0f / 16777216.0f); }

Vec3f single(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// Null when the track has fewer billboards than the particle's index needs; such a particle still
// flies and moves dirt, but is not drawn.
Billboard* billboard_of(const RoostParticle& p) {
    GrowArray<Billboard>& list = g_track.objects.billboards;
    return p.billboard < list.count ? &list[p.billboard] : nullptr;
}

Vec3f jitter(const Vec3f& v, float randomize) {
    // Separate declarators fix the order of the three draws; as constructor arguments they could
    // be evaluated in any order.
    const float x = uniform(), y = uniform(), z = uniform();
    return v + Vec3f(x - 0.5f, y - 0.5f, z - 0.5f) * randomize;
}

int particle_count(float count, int budget) {
    int n = int(std::floor(count));
    // The fraction is the chance of one more: a count of 2.3 gives 2, or 3 in about three calls of
    // ten, before the budget caps it.
    if (uniform() < count - std::floor(count)) n++;
    return n < budget ? n : budget;
}

void emit_splash(const WheelState& w, const RoostType& type, int count, float amount) {
    const Vec3f nc = Vec3f::from(w.contact.normal), p = Vec3f::from(w.contact.point);
    Vec3f v = Vec3f::from(dBodyGetLinearVel(w.body));
    v -= nc * dot(v, nc);
    const float u = length(v);
    // A wheel standing still splashes nothing sideways (no direction to take).
    const Vec3f t = u > 0 ? v / u : Vec3f();
    const Vec3f s = cross(nc, t);
    // With s and nc of unit length and at right angles, s + nc is sqrt(2) long, so the division
    // leaves two directions 45 degrees off the ground, one to each side, both of length u. At u =
    // 0 they vanish and the jitter alone moves the particles.
    const Vec3f d0 = (s + nc) * (u / float(M_SQRT2)), d1 = (nc - s) * (u / float(M_SQRT2));
    for (int i = 0; i < count; i++) {
        // The tick number takes part so that the sides swap from tick to tick; by i alone, a count
        // of 1 would keep to one side.
        const Vec3f& d = ((sim_race_tick() ^ i) & 1) ? d1 : d0;
        // Spaces the births over one tick of travel: a count of 4 starts them 0, 1/512, 2/512 and
        // 3/512 s along d instead of in one spot.
        const Vec3f pos = p + d * (float(i) / 128.0f / float(count));
        const Vec3f jittered = jitter(d, type.randomize);
        const Vec3f vel = jittered * (type.vscale * uniform());
        float pp[3], vv[3];
        pos.store(pp);
        vel.store(vv);
        roost_spawn(pp, vv, amount, type);
    }
}

float thrown_spread(const WheelState& w, const RoostType& type, float limit) {
    const Vec3f body_v = Vec3f::from(dBodyGetLinearVel(w.body)), point_v = Vec3f::from(w.contact.point_velocity);
    // A contact point that does not move against the wheel's travel means the wheel is not
    // spinning faster than it rolls.
    if (dot(body_v, point_v) >= 0) return ROLLING_SPREAD;
    const float q = float(length_sq(body_angular_velocity(w.body)));
    const float lo = type.slow_speed * type.slow_speed, hi = type.fast_speed * type.fast_speed;
    // The blend runs over squared spin: between speeds 10 and 20, a spin of 15 gives (225 - 100) /
    // (400 - 100) = 0.42, not a half. Equal or reversed limits become a plain step, which avoids
    // dividing by zero.
    const float f = hi > lo ? clampv((q - lo) / (hi - lo), 0.0f, 1.0f) : (q >= hi ? 1.0f : 0.0f);
    const float spread = type.slow_angle + (type.fast_angle - type.slow_angle) * f;
    return spread < limit ? spread : limit;
}

// The point turned about the axis through the centre (Rodrigues).
Vec3d turn_about(const Vec3d& point, const Vec3d& centre, const Vec3d& axis, double angle) {
    const Vec3d r = point - centre;
    const double c = std::cos(angle), s = std::sin(angle);
    return centre + r * c + cross(axis, r) * s + axis * (dot(axis, r) * (1 - c));
}

void emit_thrown(const WheelState& w, const RoostType& type, int count, float amount, float limit) {
    const float slip = type.slip_threshold;
    if (length_sq(Vec3f::from(w.contact.point_velocity)) < slip * slip) return;
    const float spread = thrown_spread(w, type, limit);
    const Vec3d centre = body_position(w.body), axle = body_axis(w.body, 0);
    const Vec3d contact = Vec3d::from(w.contact.point);
    for (int i = 0; i < count; i++) {
        const double angle = double(uniform() * spread);
        // Particles leave from the contact point turned about the axle by a random part of the
        // spread, and start with the velocity the wheel body has at that place.
        const Vec3d at = turn_about(contact, centre, axle, -angle);
        const Vec3f vel0 = single(body_point_velocity(w.body, at));
        const Vec3f pos = single(at) + vel0 * (float(i) / 128.0f / float(count));
        const Vec3f vel = jitter(vel0, type.randomize) * type.vscale;
        float pp[3], vv[3];
        pos.store(pp);
        vel.store(vv);
        roost_spawn(pp, vv, amount, type);
    }
}

// A replayed bike's wheel has no contact of this tick: it is found here.
void find_contact(WheelState* w) {
    Vec3f point, normal;
    float depth = 0;
    // A depth of 0 makes roost_emit_wheel stop right after this call.
    if (!collide_wheel_terrain_deepest(g_terrain, w, &point, &normal, &depth)) depth = 0;
    point.store(w->contact.point);
    normal.store(w->contact.normal);
    w->contact.depth = depth;
    // The slip test and the spread both read this velocity, so it has to be filled in along with
    // the point.
    body_point_velocity(w->body, Vec3d::from(w->contact.point)).store(w->contact.point_velocity);
}

// Most channels do not fade: those are left as they are.
void tint_step(unsigned char* value, signed char fade) {
    // Worked out as int and clamped, so the byte cannot wrap: 250 with a fade of 10 stops at 255.
    if (fade != 0) *value = (unsigned char)clampv(int(*value) + int(fade), 0, 255);
}

void brush(float x, float z, float amount) {
    if (g_roost.erosion != 0) terrain_brush_heights(g_terrain, x, z, amount);
}

// Moves on; 1 when it landed (falling, and below the ground).
int fly(RoostParticle& p) {
    // The position moves by the old velocity; drag and gravity then change the velocity for the
    // next tick, gravity taking off 32 / 128 = 0.25 ft/s.
    for (int k = 0; k < 3; k++) p.position[k] += p.velocity[k] * TICK;
    for (int k = 0; k < 3; k++) p.velocity[k] -= p.velocity[k] * (TICK * p.type.drag);
    p.velocity[1] -= GRAVITY * TICK;
    if (Billboard* b = billboard_of(p)) {
        b->x = p.position[0];
        b->y = p.position[1];
        b->z = p.position[2];
        b->size += TICK * p.type.grow;
        tint_step(&b->r, p.type.fade_r);
        tint_step(&b->g, p.type.fade_g);
        tint_step(&b->b, p.type.fade_b);
        tint_step(&b->a, p.type.fade_a);
    }
    // Asking for a downward velocity keeps a particle born at or below the surface alive while it
    // still rises.
    return p.velocity[1] < 0 && terrain_height_at(g_terrain, p.position[0], p.position[2]) > p.position[1];
}

void land(RoostParticle& p) {
    if (Billboard* b = billboard_of(p)) b->texture = 0;
    // Works from the same stored byte as the digging in roost_spawn, so with an unchanged erosion
    // factor the ground gets back what was taken.
    brush(p.position[0], p.position[2], float(p.amount) * g_roost.erosion / AMOUNT_SCALE);
}

}  // namespace

void roost_reset() {
    RoostPool& pool = g_roost;
    for (int i = 0; i < ROOST_PARTICLES; i++) {
        RoostParticle& p = pool.particles[i];
        p.billboard = i;
        p.next = i + 1 < ROOST_PARTICLES ? i + 1 : ROOST_NO_PARTICLE;
        if (Billboard* b = billboard_of(p)) b->texture = 0;
    }
    pool.free_head = 0;
    pool.live_head = ROOST_NO_PARTICLE;
    pool.live_count = 0;
}

void roost_emit_bike(Bike* bike, int simulated) {
    const int f = g_roost.frequency;
    // A frequency of 250 gives 2, and 3 in half of the ticks. The figure is drawn once per bike,
    // and it caps each type under each wheel separately.
    int budget = f / 100;
    if (int(rng_next() % 100) < f % 100) budget++;
    if (budget <= 0) return;
    roost_emit_wheel(&bike->front_wheel, simulated, budget, FRONT_SPREAD_LIMIT);
    roost_emit_wheel(&bike->rear_wheel, simulated, budget, REAR_SPREAD_LIMIT);
}

void roost_emit_wheel(WheelState* w, int simulated, int budget, float spread_limit) {
    if (!g_terrain || !g_terrain->heights) return;
    if (!simulated) find_contact(w);
    if (w->contact.depth <= 0) return;
    const TileType* tile = terrain_tile_at(g_terrain, w->contact.point[0], w->contact.point[2]);
    const float amount_base = std::fmin(w->contact.depth, MAX_DIG_DEPTH);
    for (const RoostType& type : tile->roost) {
        // The first empty entry ends the tile's list; entries behind it are not looked at.
        if (type.kind == ROOST_NONE) break;
        const int count = particle_count(type.count, budget);
        const float amount = amount_base * type.dig;
        if (type.kind == ROOST_SPLASH)
            emit_splash(*w, type, count, amount);
        else if (type.kind == ROOST_THROWN)
            emit_thrown(*w, type, count, amount, spread_limit);
    }
}

int roost_spawn(const float position[3], const float velocity[3], float amount, const RoostType& type) {
    RoostPool& pool = g_roost;
    if (pool.free_head == ROOST_NO_PARTICLE) return 0;
    const int index = pool.free_head;
    RoostParticle& p = pool.particles[index];
    // The free list must move on before next is reused as the live link below.
    pool.free_head = p.next;
    for (int k = 0; k < 3; k++) {
        p.position[k] = position[k];
        p.velocity[k] = velocity[k];
    }
    // Clamped before the cast so that it fits the byte, and cut to a whole number: 0.125 becomes
    // 127.
    p.amount = uint8_t(clampv(amount, 0.0f, MAX_AMOUNT) * AMOUNT_SCALE);
    p.type = type;
    brush(position[0], position[2], -float(p.amount) * pool.erosion / AMOUNT_SCALE);
    if (Billboard* b = billboard_of(p)) {
        b->x = position[0];
        b->y = position[1];
        b->z = position[2];
        b->size = type.size;
        b->texture = type.texture;
        b->r = type.r;
        b->g = type.g;
        b->b = type.b;
        b->a = type.a;
    }
    p.next = pool.live_head;
    pool.live_head = index;
    pool.live_count++;
    return 1;
}

void roost_update() {
    RoostPool& pool = g_roost;
    // Points at whichever link leads to the current particle, the list head or the previous
    // particle's next, so a landed one can be cut out without a back link.
    int* link = &pool.live_head;
    while (*link != ROOST_NO_PARTICLE) {
        const int index = *link;
        RoostParticle& p = pool.particles[index];
        if (!fly(p)) {
            link = &p.next;
            continue;
        }
        land(p);
        *link = p.next;
        // The link to this particle has already taken over its old next, so the field is free for
        // the other list. link itself stays put and now leads to the following particle.
        p.next = pool.free_head;
        pool.free_head = index;
        pool.live_count--;
    }
}
