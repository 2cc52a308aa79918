// The renderer's answers to the calls of the layers below: start-up fills
// the simulation's render hooks with the real texture and model caches and
// its ground hooks with the ground's textures, metric and decal grid, and
// race control's cache steps around a race start come here.
#pragma once

void render_fill_sim_hooks();
// Before another track loads: both cache generations move on and the
// texture byte count starts again from 0.
void render_cache_new_generation();
// After the race's bikes and track asked for what they need.
void render_cache_purge_unused();
