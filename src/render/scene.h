// The order in which the world is drawn each frame, from an eye and a camera
// rotation: the flaggers set from the race clock, animated textures, the sky
// box, the terrain, the light, the bikes, the statues, the billboards, the
// learned lines when debugging, and the lens flares. Faded bikes (ghosts
// near the local rider) are drawn after the billboards; those faded out
// entirely (ghosts within half the fade distance, remote riders silent for
// a second) are left out of the frame.
#pragma once

// first_person_slot: the rider slot drawn with first-person treatment, -1 none.
void render_scene(const float eye[3], const float rotation[9], int first_person_slot);

// How opaque a ghost is at a distance (feet) from the local rider: clear
// within half the fade distance, solid beyond it; a fade distance of 0 (or
// less) never fades.
float render_ghost_fade(float distance, float fade_distance);

// The flaggers' pictures and places at a race tick (only on a track with
// timing gates).
void render_update_flaggers(int race_tick);
// The pictures of the start and lap flaggers for the race's state.
int render_start_flagger_picture(float race_seconds, float start_seconds, float move_duration);
int render_lap_flagger_picture(int leader_gates_passed, int first_lap_entries, int lap_entries, int laps,
                               int half_lap);
// The sky box: five faces centred on the eye (no bottom), the modelview at
// the camera's rotation.
void render_sky(const unsigned textures[5]);
// Exponential fog of the track's colour and density (the lighting loader's
// call through the track hooks).
void render_fog_set(const float colour[4], float density);

// The picture shown while a track loads and on the title screen: black, the
// title picture in the middle, the message (also logged) at the top left
// and the build line at the bottom right. The caller has set the
// projection and swaps the buffers.
void render_loading_screen(const char* message);
// The title picture, loaded at start-up.
extern unsigned render_title_texture;
