// The track's statues in a lit pass and an additive reflection pass, and the
// lens flares: each tested against the frame's colour and depth where it
// lies on the screen, then drawn as additive squares along the line through
// the view centre. Main thread only.
#pragma once

struct Statue;

// Lit pass then reflection pass over the track's statues.
void render_statues(const float eye[3]);
// One statue, pass 0 lit or 1 reflection, with its transform; far statues
// are left out at low model detail.
void render_statue(const Statue* statue, const float eye[3], int pass);
// 1 when a statue at this squared distance is drawn at the model detail.
int render_statue_in_range(float distance_squared, float model_detail);
// A depth-buffer value as the eye distance for near 0.25 and far 5000
// mapped to 0..1.
float render_depth_to_linear(float depth);
// The strength of a visible flare at screen position (x, y) on the plane
// z = -1: it fades within 1/32 of the smaller half extent of the edges.
float render_flare_edge_fade(float x, float y, float half_w, float half_h);
// Called last in the scene, with the modelview at identity.
void render_lens_flares(const float eye[3], const float rotation[9]);
