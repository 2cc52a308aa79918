// The simulation's calls upward. Bikes and track objects need the texture and
// model caches for their looks, and the riding assists need race control's
// tick and lines; both upper subsystems fill these tables at start-up. An
// empty hook does nothing (no texture, no model, tick 0, no line), so bikes
// build and ride and tracks load with no window and no race.
#pragma once
#include <cstddef>

struct Bike;
struct Mesh;

struct SimRenderHooks {
    unsigned (*tex_load)(const char* name);                          // 0 when not found
    unsigned (*tex_create_text)(const char* text, int width, int height);
    void (*tex_delete)(unsigned texture, unsigned long bytes);      // lowers the texture byte count
    const char* (*tex_name_of)(unsigned texture);                    // the file name it was loaded under
    unsigned long (*tex_bytes)();                                    // texture memory in use
    Mesh* (*model_get)(const char* name);
    const char* (*model_name_of)(Mesh* model);                       // the file it was loaded from
    // 1 when shader programs are in use on a card with fewer texture units
    // than asked for: then no companion maps are looked up.
    int (*shaders_lack_units)(int units);
};

struct SimRaceHooks {
    int (*tick)();                                       // the race tick counter
    int (*check_finished)(Bike* bike);                   // lap_check_finished
    void (*line_target)(Bike* bike, float out[3], int segment_offset);  // autopilot_line_target
};

extern SimRenderHooks sim_render_hooks;
extern SimRaceHooks sim_race_hooks;

// The hooks as the simulation calls them, each doing nothing when empty.
unsigned sim_tex_load(const char* name);
unsigned sim_tex_create_text(const char* text, int width, int height);
void sim_tex_delete(unsigned texture, unsigned long bytes);
const char* sim_tex_name_of(unsigned texture);
unsigned long sim_tex_bytes();
Mesh* sim_model_get(const char* name);
const char* sim_model_name_of(Mesh* model);
int sim_shaders_lack_units(int units);
int sim_race_tick();
int sim_race_check_finished(Bike* bike);
// 1 and the robot's target point of the line; 0 without race control.
int sim_race_line_target(Bike* bike, float out[3], int segment_offset);

// A companion map of a picture: the first of the name's first base_length
// characters + kind + ".seq", ".png", ".ppm" that loads; 0 when none does.
unsigned sim_tex_load_companion(const char* name, size_t base_length, const char* kind);
