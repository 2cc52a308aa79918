// The renderer's answers to the simulation's calls upward: start-up fills
// the simulation's render hooks with the real texture and model caches,
// and its ground hooks with the ground's textures, metric and decal grid.
#pragma once

void render_fill_sim_hooks();
